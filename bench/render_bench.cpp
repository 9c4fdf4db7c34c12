// Scrolling at phone resolution, drawn and shown. On a virtual display of its own (Xvfb, big enough
// that the window is not scaled), an exercise list of 800 rows (the demo pack's exercises and
// pictures, over and over) at 1440x2560 is dragged by one finger for 280 frames, up and back down,
// every frame drawn and shown in raro-sim's window as fast as it can: frames per second including
// presentation, the slowest frame (wall time) and the CPU of a frame (all threads); then the same
// with every frame redrawn and shown in full, and the same again on SDL's OpenGL path
// (SDL_FRAMEBUFFER_ACCELERATION=1), in the same run. Second line: the list idle (thumbnails
// animating) for 600 frames, drawing only what changed against drawing every frame, CPU time, no
// window. Targets: scrolling at least 60 frames per second and no frame over 25 ms, on the window's
// own path. Prints the load average at the start and the end. Exits 1 when a target is missed.
#include "bench/processes.h"
#include "bench/work_folder.h"
#include "engine/render/renderer.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "engine/services/json_text.h"
#include "host/window.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/screens/load_floders.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace raro;
using namespace raro::app;

namespace {

constexpr int kWidth = 1440, kHeight = 2560;
constexpr int kRows = 800;
constexpr int kDragFrames = 280;
constexpr int kIdleFrames = 600;
constexpr double kMinFramesPerSecond = 60;
constexpr double kMaxFrameMilliseconds = 25;

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The Glow Face list of 800 rows: every exercise of the demo's preview list in turn.
bool writeLongList(const std::string& pack)
{
    const Result<Variant> previews = parseJsonText(readFile(pack + "preview.json"));
    if (!previews || previews->asVector().empty())
        return false;
    std::string rows;
    const VariantVector& records = previews->asVector();
    for (int i = 0; i < kRows; ++i) {
        const std::string title = valueOf(records[static_cast<std::size_t>(i) % records.size()].asMap(), "title").asString();
        rows += std::string(i ? "," : "") + "{\"userId\":2,\"title\":\"" + title + "\"}";
    }
    std::ofstream(pack + "Male/Adult/Begineers/Beauty.json", std::ios::binary)
        << "[{\"CatID\":[{\"title\":\"Glow_Face\",\"asanas\":[" + rows + "]}]}]";
    return true;
}

void openList()
{
    SceneRunner::shared().replaceScene(LoadFloders::createScene());
    SceneRunner::shared().stepFrame(1.0f / 60);
}

struct Scroll {
    double framesPerSecond;
    double slowestMilliseconds;
    double cpuMilliseconds; // a frame, all threads
};

// One drag of kDragFrames moves, up the screen and back, each frame stepped, drawn and shown.
Scroll scroll(sim::Window& window, bool redrawEverything)
{
    Renderer renderer(kWidth, kHeight);
    renderer.setAlwaysRedraw(redrawEverything);
    openList();
    renderer.draw(SceneRunner::shared().getRunningScene()); // the first frame decodes the pictures
    window.present(renderer.frame(), renderer.changedArea());
    EventDispatcher& input = EventDispatcher::shared();
    const float x = 576, low = 250, high = 1800;
    input.queueTouch(TouchPhase::Began, 0, Vec2(x, low));
    Scroll result { 0, 0, 0 };
    double wallStart = wallSeconds(), cpuStart = cpuSeconds();
    for (int i = 1; i <= kDragFrames; ++i) {
        double frameStart = wallSeconds();
        // Up for the first half, down for the second; every frame moves the list.
        float t = i <= kDragFrames / 2 ? static_cast<float>(i) / (kDragFrames / 2) : static_cast<float>(kDragFrames - i) / (kDragFrames / 2);
        input.queueTouch(i == kDragFrames ? TouchPhase::Ended : TouchPhase::Moved, 0, Vec2(x, low + (high - low) * t));
        SceneRunner::shared().stepFrame(1.0f / 60);
        renderer.draw(SceneRunner::shared().getRunningScene());
        window.present(renderer.frame(), renderer.changedArea());
        std::vector<sim::WindowInput> ignored; // the bench drives the list itself
        window.pumpEvents(ignored);
        result.slowestMilliseconds = std::max(result.slowestMilliseconds, (wallSeconds() - frameStart) * 1000);
    }
    result.framesPerSecond = kDragFrames / (wallSeconds() - wallStart);
    result.cpuMilliseconds = (cpuSeconds() - cpuStart) * 1000 / kDragFrames;
    return result;
}

struct Idle {
    double framesPerSecond;
    double slowestMilliseconds;
    int redrawn;
};

Idle idle(bool redrawEverything)
{
    Renderer renderer(kWidth, kHeight);
    renderer.setAlwaysRedraw(redrawEverything);
    openList();
    renderer.draw(SceneRunner::shared().getRunningScene());
    Idle run { 0, 0, 0 };
    double start = cpuSeconds();
    for (int i = 0; i < kIdleFrames; ++i) {
        double frameStart = cpuSeconds();
        SceneRunner::shared().stepFrame(1.0f / 60);
        run.redrawn += renderer.draw(SceneRunner::shared().getRunningScene());
        run.slowestMilliseconds = std::max(run.slowestMilliseconds, (cpuSeconds() - frameStart) * 1000);
    }
    run.framesPerSecond = kIdleFrames / (cpuSeconds() - start);
    return run;
}

bool scrollOn(bool openGl, Scroll& changed, Scroll& everything)
{
    setenv("SDL_FRAMEBUFFER_ACCELERATION", openGl ? "1" : "0", 1);
    sim::Window window;
    if (const Result<void> opened = window.open(kWidth, kHeight); !opened) {
        std::fprintf(stderr, "render bench: %s\n", opened.error().c_str());
        return false;
    }
    changed = scroll(window, false);
    everything = scroll(window, true);
    return true;
}

void printScroll(const char* path, const Scroll& changed, const Scroll& everything)
{
    std::printf("  %-38s %6.1f fps, slowest %5.1f ms, CPU %5.1f ms a frame; everything redrawn %6.1f fps, slowest %5.1f ms, CPU %5.1f ms\n",
                path, changed.framesPerSecond, changed.slowestMilliseconds, changed.cpuMilliseconds, everything.framesPerSecond,
                everything.slowestMilliseconds, everything.cpuMilliseconds);
}

}

int main()
{
    const std::string loadAtStart = bench::loadAverage();
    const bench::WorkFolder work("render");
    const std::string folder = work.string();
    FileUtils::shared().setWritablePath(folder);
    FileUtils::shared().setBundleRoot(std::string(RARO_DEMO_DIR) + "/resources");
    std::filesystem::create_directories(Utility::getCachepath());
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HDR/pack", Utility::getCachepath(), std::filesystem::copy_options::recursive);
    if (!writeLongList(Utility::getCachepath())) {
        std::fprintf(stderr, "render bench: the demo pack's preview list cannot be read\n");
        return 1;
    }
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
    Utility::subCateName = "Glow Face";

    // A screen the window fits on unscaled.
    bench::VirtualDisplay display("1600x2900x24");
    if (display.name().empty()) {
        std::fprintf(stderr, "render bench: Xvfb (Debian package xvfb) is missing or did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    Scroll framebuffer {}, framebufferFull {}, openGl {}, openGlFull {};
    if (!scrollOn(false, framebuffer, framebufferFull) || !scrollOn(true, openGl, openGlFull))
        return 1;
    Idle skipping = idle(false);
    Idle full = idle(true);

    std::printf("render: an exercise list of %d rows dragged for %d frames at %dx%d in a window under Xvfb, frames drawn and shown as "
                "fast as they go, wall time:\n",
                kRows, kDragFrames, kWidth, kHeight);
    printScroll("framebuffer (what --window uses):", framebuffer, framebufferFull);
    printScroll("OpenGL (SDL_FRAMEBUFFER_ACCELERATION=1):", openGl, openGlFull);
    std::printf("  target on the framebuffer: at least %.0f fps and no frame over %.0f ms\n", kMinFramesPerSecond, kMaxFrameMilliseconds);
    std::printf("render: idle exercise list at %dx%d, %d frames, CPU time: drawing what changed %.1f frames per second (%d redrawn, "
                "slowest %.1f ms), drawing every frame %.1f frames per second (slowest %.1f ms)\n",
                kWidth, kHeight, kIdleFrames, skipping.framesPerSecond, skipping.redrawn, skipping.slowestMilliseconds,
                full.framesPerSecond, full.slowestMilliseconds);
    std::printf("load average %s at the start, %s at the end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    return framebuffer.framesPerSecond >= kMinFramesPerSecond && framebuffer.slowestMilliseconds <= kMaxFrameMilliseconds ? 0 : 1;
}
