// Builds the exercise list for 50, 200 and 800 rows against preview lists of 500, 2,000 and 8,000
// records, and prints the build times and the ratio of the 800-row build to the 200-row build.
// The work grows four times from 200 to 800 rows, so a ratio at or below 4.5 shows that the cost
// grows linearly with it. Exits 1 when the ratio is above 4.5.
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"
#include "src/core/utility.h"
#include "src/screens/load_floders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace raro;
using namespace raro::app;

namespace {

constexpr double kMaxRatio = 4.5;

std::string title(int i)
{
    return "Exercise_" + std::to_string(i);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A pack whose one sub-category lists `rows` exercises, all found in a preview list of `records`.
void writePack(int rows, int records)
{
    const std::string pack = Utility::getCachepath();
    std::string entries;
    for (int i = 0; i < rows; ++i)
        entries += std::string(i ? "," : "") + "{\"userId\":2,\"title\":\"" + title(i * (records / rows)) + "\"}";
    writeFile(pack + "Male/Adult/Begineers/Beauty.json", "[{\"CatID\":[{\"title\":\"Glow_Face\",\"asanas\":[" + entries + "]}]}]");
    std::string previews;
    for (int i = 0; i < records; ++i)
        previews += std::string(i ? "," : "") + "{\"title\":\"" + title(i) + "\",\"frames\":4,\"body\":[\"Breathe in.\"]}";
    writeFile(pack + "preview.json", "[" + previews + "]");
}

void setUpWorld()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string folder = (std::filesystem::temp_directory_path() / "raro-bench-exercise-list").string();
    std::filesystem::remove_all(folder);
    FileUtils::shared().setWritablePath(folder);
    FileUtils::shared().setBundleRoot(RARO_DEMO_RESOURCES);
    auto view = View::createWithFrameSize("bench", Size(720, 1280));
    view->setDesignResolutionSize(1152, 2048, ResolutionPolicy::FixedWidth);
    SceneRunner::shared().setView(view);
    SceneRunner::shared().setContentScaleFactor(0.5f);
    Utility::setInitialValueForKey(PrefKey::Age, "Adult");
    Utility::setInitialValueForKey(PrefKey::XP, "Begineers");
    Utility::CateName = "Beauty";
    Utility::subCateName = "Glow Face";
    // Every picture the rows ask for is in the frame cache, so nothing is logged while timing.
    auto frame = SpriteFrame::create("f", "", Rect(0, 0, 64, 64), false, Vec2(), Size(64, 64));
    for (const char* name : { "Back.png", "ui_button_1.png", "ui_button_2.png" })
        SpriteFrameCache::shared().addSpriteFrame(frame, name);
    for (int i = 0; i < 8000; ++i) {
        for (int n = 1; n <= 4; ++n)
            SpriteFrameCache::shared().addSpriteFrame(frame, title(i) + "/" + std::to_string(n) + ".png");
    }
}

void BuildExerciseList(benchmark::State& state)
{
    setUpWorld();
    const int rows = static_cast<int>(state.range(0));
    writePack(rows, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        RefPtr<Scene> scene = LoadFloders::createScene();
        benchmark::DoNotOptimize(scene.get());
        // Only the build is timed, not taking the scene down.
        state.PauseTiming();
        scene = nullptr;
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BuildExerciseList)
    ->Args({ 50, 500 })
    ->Args({ 200, 2000 })
    ->Args({ 800, 8000 })
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// Keeps the fastest repetition's time per build of each size, the figure least disturbed by
// whatever else the machine does, so that main can print the ratio.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            int rows = static_cast<int>(run.counters.at("rows"));
            double time = run.GetAdjustedRealTime();
            if (!timePerBuild.count(rows) || time < timePerBuild[rows])
                timePerBuild[rows] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<int, double> timePerBuild;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.timePerBuild.count(200) || !reporter.timePerBuild.count(800))
        return 0; // a filter left the pair out
    double ratio = reporter.timePerBuild[800] / reporter.timePerBuild[200];
    std::printf("exercise list build, fastest of 5: 50 rows %.2f ms, 200 rows %.2f ms, 800 rows %.2f ms\n",
                reporter.timePerBuild[50], reporter.timePerBuild[200], reporter.timePerBuild[800]);
    std::printf("exercise list: 800-row build / 200-row build = %.2f (limit %.1f)\n", ratio, kMaxRatio);
    return ratio <= kMaxRatio ? 0 : 1;
}
