// Draws the demo pack's exercise list at 720x1280 for 600 frames, thumbnails animating, and prints
// the frames per second and that figure divided by 60 (how many times faster than real time).
// Exits 1 when it is not above 2.
#include "engine/render/renderer.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/screens/load_floders.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace raro;
using namespace raro::app;

int main()
{
    constexpr int kFrames = 600;
    constexpr double kMinTimesRealTime = 2;
    const std::string folder = (std::filesystem::temp_directory_path() / "raro-bench-render").string();
    std::filesystem::remove_all(folder);
    FileUtils::shared().setWritablePath(folder);
    FileUtils::shared().setBundleRoot(std::string(RARO_DEMO_DIR) + "/resources");
    std::filesystem::create_directories(Utility::getCachepath());
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", Utility::getCachepath(), std::filesystem::copy_options::recursive);
    FileUtils::shared().setSearchPaths({ Utility::getCachepath(), "Resources", "HD" });
    auto view = View::createWithFrameSize("bench", Size(720, 1280));
    view->setDesignResolutionSize(1152, 2048, ResolutionPolicy::FixedWidth);
    SceneRunner::shared().setView(view);
    SceneRunner::shared().setContentScaleFactor(0.5f);
    Utility::resourceTYPE = "HD";
    ViewManager::loadSpriteSheets();
    Utility::setInitialValueForKey(PrefKey::Age, "Adult");
    Utility::setInitialValueForKey(PrefKey::XP, "Begineers");
    Utility::CateName = "Beauty";
    Utility::subCateName = "Skin Detox";

    Renderer renderer(720, 1280);
    SceneRunner::shared().setRenderer([&](Scene* scene) { renderer.draw(scene); });
    SceneRunner::shared().runWithScene(LoadFloders::createScene());
    SceneRunner::shared().stepFrame(1.0f / 60); // the first frame loads the textures

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i)
        SceneRunner::shared().stepFrame(1.0f / 60);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double fps = kFrames / seconds;
    std::printf("render: exercise list at 720x1280, %d frames in %.2f s: %.1f frames per second, %.2f times real time (limit above %.0f)\n",
                kFrames, seconds, fps, fps / 60, kMinTimesRealTime);
    return fps / 60 > kMinTimesRealTime ? 0 : 1;
}
