// Draws the demo pack's exercise list, idle (no input, the thumbnails animating), at 1440x2560 for
// 600 frames, once skipping frames that did not change and once, in the same run, drawing every
// frame in full (how the renderer worked before). Prints the frames per second of both, their
// ratio and the slowest frame of each; the target is at least 60 frames per second with skipping.
// Times are the process's CPU time (the drawing is single-threaded), so a busy machine does not
// count against it. Exits 1 when the target is missed.
#include "bench/work_folder.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/screens/load_floders.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace raro;
using namespace raro::app;

namespace {

constexpr int kWidth = 1440, kHeight = 2560;
constexpr int kFrames = 600;
constexpr double kMinFramesPerSecond = 60;

struct Run {
    double framesPerSecond;
    double slowestMilliseconds;
    int redrawn;
};

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A new exercise list each run, so both runs see the same frames from the same start.
Run drawFrames(bool alwaysRedraw)
{
    Renderer renderer(kWidth, kHeight);
    renderer.setAlwaysRedraw(alwaysRedraw);
    SceneRunner::shared().replaceScene(LoadFloders::createScene());
    SceneRunner::shared().stepFrame(1.0f / 60);
    renderer.draw(SceneRunner::shared().getRunningScene()); // the first frame uploads the pictures
    Run run { 0, 0, 0 };
    double start = cpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        double frameStart = cpuSeconds();
        SceneRunner::shared().stepFrame(1.0f / 60);
        run.redrawn += renderer.draw(SceneRunner::shared().getRunningScene());
        run.slowestMilliseconds = std::max(run.slowestMilliseconds, (cpuSeconds() - frameStart) * 1000);
    }
    double seconds = cpuSeconds() - start;
    run.framesPerSecond = kFrames / seconds;
    return run;
}

}

int main()
{
    const raro::bench::WorkFolder work("render");
    const std::string folder = work.string();
    FileUtils::shared().setWritablePath(folder);
    FileUtils::shared().setBundleRoot(std::string(RARO_DEMO_DIR) + "/resources");
    std::filesystem::create_directories(Utility::getCachepath());
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HDR/pack", Utility::getCachepath(), std::filesystem::copy_options::recursive);
    FileUtils::shared().setSearchPaths({ Utility::getCachepath(), "Resources", "HDR" });
    auto view = View::createWithFrameSize("bench", Size(kWidth, kHeight));
    view->setDesignResolutionSize(1152, 2048, ResolutionPolicy::FixedWidth);
    SceneRunner::shared().setView(view);
    SceneRunner::shared().setContentScaleFactor(1.0f);
    Utility::resourceTYPE = "HDR";
    ViewManager::loadSpriteSheets();
    Utility::setInitialValueForKey(PrefKey::Age, "Adult");
    Utility::setInitialValueForKey(PrefKey::XP, "Begineers");
    Utility::CateName = "Beauty";
    Utility::subCateName = "Skin Detox";

    Run skipping = drawFrames(false);
    Run full = drawFrames(true);
    std::printf("render: idle exercise list at %dx%d, %d frames, CPU time: skipping unchanged frames %.1f frames per second (%d redrawn, "
                "slowest %.1f ms), drawing every frame %.1f frames per second (slowest %.1f ms); ratio %.2f; target at least %.0f "
                "frames per second\n",
                kWidth, kHeight, kFrames, skipping.framesPerSecond, skipping.redrawn, skipping.slowestMilliseconds, full.framesPerSecond,
                full.slowestMilliseconds, skipping.framesPerSecond / full.framesPerSecond, kMinFramesPerSecond);
    return skipping.framesPerSecond >= kMinFramesPerSecond ? 0 : 1;
}
