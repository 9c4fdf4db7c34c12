// Builds the exercise list for 50, 200 and 800 rows against preview lists of 500, 2,000 and 8,000
// records, and prints the build times (CPU time, the fastest of 5 repetitions). "Again" builds
// rebuild the list of an unchanged pack, as every return from the preview does; "first" builds
// see a preview list that changed since the last build, as the first visit does, so it is parsed
// again, and with the fonts of a process that has shown only the category screen before, so the
// rows' font is opened and every label shaped. Between two builds one frame is stepped, untimed,
// as frames run between two visits in the app. Targets: the first 800-row build in under one
// frame of 16.7 ms, and the 800-row build at most 6 times the 200-row build (four times the rows:
// a cost that grows linearly gives 4, one that grows with the square gives 16). Exits 1 when a
// target is missed.
#include "bench/work_folder.h"
#include "engine/scene/font.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"
#include "src/core/utility.h"
#include "src/screens/beauty.h"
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

constexpr double kMaxRatio = 6;
constexpr double kFrameMilliseconds = 16.7;

std::string title(int i)
{
    return "Exercise_" + std::to_string(i);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A pack whose one sub-category lists `rows` exercises, all found in a preview list of `records`;
// `variant` changes the preview list's bytes, not what it says.
void writePack(int rows, int records, int variant = 0)
{
    const std::string pack = Utility::getCachepath();
    std::string entries;
    for (int i = 0; i < rows; ++i)
        entries += std::string(i ? "," : "") + "{\"userId\":2,\"title\":\"" + title(i * (records / rows)) + "\"}";
    writeFile(pack + "Male/Adult/Begineers/Beauty.json", "[{\"CatID\":[{\"title\":\"Glow_Face\",\"asanas\":[" + entries + "]}]}]");
    std::string previews;
    for (int i = 0; i < records; ++i)
        previews += std::string(i ? "," : "") + "{\"title\":\"" + title(i) + "\",\"frames\":4,\"body\":[\"Breathe in.\"]}";
    writeFile(pack + "menu.json", "[{\"name\":\"Beauty\",\"data\":[\"Glow Face\"]}]");
    writeFile(pack + "preview.json", "[" + previews + "]" + std::string(static_cast<std::size_t>(variant % 2), ' '));
}

void setUpWorld()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const raro::bench::WorkFolder folder("exercise-list");
    FileUtils::shared().setWritablePath(folder.string());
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

void build(benchmark::State& state, bool first)
{
    setUpWorld();
    const int rows = static_cast<int>(state.range(0)), records = static_cast<int>(state.range(1));
    writePack(rows, records);
    static int variant = 0; // never the bytes of the run before
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            writePack(rows, records, ++variant);
            // Fonts as a user arriving from the category screen has them: that screen's open, the
            // rows' not yet, no label of the list measured.
            Font::closeAll();
            Beauty::createScene();
            state.ResumeTiming();
        }
        RefPtr<Scene> scene = LoadFloders::createScene();
        benchmark::DoNotOptimize(scene.get());
        // Only the build is timed, not taking the scene down. In the app frames run between two
        // builds, and a frame's action step lets go of the targets the old rows left behind;
        // without it they pile up here as they never do in the app.
        state.PauseTiming();
        scene = nullptr;
        SceneRunner::shared().stepFrame(0);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["first"] = first;
}

void BuildExerciseListAgain(benchmark::State& state)
{
    build(state, false);
}

void BuildExerciseListFirst(benchmark::State& state)
{
    build(state, true);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({ 50, 500 })->Args({ 200, 2000 })->Args({ 800, 8000 })->Repetitions(5)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BuildExerciseListAgain)->Apply(sizes);
BENCHMARK(BuildExerciseListFirst)->Apply(sizes);

// Keeps the fastest repetition's CPU time per build of each kind and size, the figure least
// disturbed by whatever else the machine does, so that main can print the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            auto key = std::make_pair(run.counters.at("first") != 0, static_cast<int>(run.counters.at("rows")));
            double time = run.GetAdjustedCPUTime();
            if (!timePerBuild.count(key) || time < timePerBuild[key])
                timePerBuild[key] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::pair<bool, int>, double> timePerBuild;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    for (bool first : { true, false }) {
        auto& times = reporter.timePerBuild;
        if (!times.count({ first, 200 }) || !times.count({ first, 800 }))
            continue; // a filter left the pair out
        double ratio = times[{ first, 800 }] / times[{ first, 200 }];
        std::printf("exercise list, %s build, CPU, fastest of 5: 50 rows %.2f ms, 200 rows %.2f ms, 800 rows %.2f ms "
                    "(%.1f us a row); 800 rows / 200 rows = %.2f (target at most %.0f)\n",
                    first ? "first" : "again", times[{ first, 50 }], times[{ first, 200 }], times[{ first, 800 }],
                    times[{ first, 800 }] * 1000 / 800, ratio, kMaxRatio);
        met = met && ratio <= kMaxRatio;
        if (first) {
            std::printf("exercise list: the first 800-row build takes %.2f ms (target under %.1f ms, one frame)\n", times[{ first, 800 }],
                        kFrameMilliseconds);
            met = met && times[{ first, 800 }] < kFrameMilliseconds;
        }
    }
    return met ? 0 : 1;
}
