#include "tests/support/content_world.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"
#include "host/scene_dump.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "tools/pack/art.h"
#include "tools/pack/sheet_writer.h"

#include <filesystem>

namespace raro::test {

ContentWorld::ContentWorld(const std::vector<std::string>& exercises, int frames)
{
    FileUtils::shared().setBundleRoot(RARO_DEMO_RESOURCES);
    auto view = View::createWithFrameSize("test", Size(720, 1280));
    view->setDesignResolutionSize(1152, 2048, ResolutionPolicy::FixedWidth);
    SceneRunner::shared().setView(view);
    SceneRunner::shared().setContentScaleFactor(0.5f);
    app::Utility::resourceTYPE = "HD";
    FileUtils::shared().setSearchPaths({ app::Utility::getCachepath(), "Resources", "HD" });

    const double scale = 0.5;
    std::vector<pack::SheetPicture> pictures = {
        { "Back.png", pack::drawArrow(140, scale) },
        { "Next.png", pack::drawArrow(140, scale) },
        { "ui_button_1.png", pack::drawButton(1000, 200, { 0.2, 0.3, 0.4 }, "", scale) },
        { "ui_button_2.png", pack::drawButton(1000, 230, { 0.7, 0.9, 0.8 }, "", scale) },
    };
    for (std::size_t e = 0; e < exercises.size(); ++e) {
        for (int f = 1; f <= frames; ++f)
            pictures.push_back({ exercises[e] + "/" + std::to_string(f) + ".png", pack::drawFigure(320, static_cast<int>(e), f, frames, scale) });
    }
    const std::string folder = app::Utility::getCachepath();
    pack::writeSpriteSheet(folder, "internal-1.plist", pictures);
    SpriteFrameCache::shared().addSpriteFramesWithFile(folder + "internal-1.plist");
}

void ContentWorld::installDemoPack() const
{
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", app::Utility::getCachepath(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    app::ViewManager::loadSpriteSheets();
}

void ContentWorld::writePackFile(const std::string& name, const std::string& contents) const
{
    writeFile(app::Utility::getCachepath() + name, contents);
}

namespace {
bool tapNode(Node* node)
{
    if (!node)
        return false;
    Vec2 centre = node->getWorldBoundingBox().center();
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, centre);
    EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, centre);
    SceneRunner::shared().stepFrame(1.0f / 60);
    return true;
}
}

bool ContentWorld::tap(const std::string& name) const
{
    return tapNode(sim::frontMostShown(SceneRunner::shared().getRunningScene(), [&](const Node& n) { return n.getName() == name; }));
}

bool ContentWorld::tapTag(int tag) const
{
    return tapNode(sim::frontMostShown(SceneRunner::shared().getRunningScene(), [&](const Node& n) { return n.getTag() == tag; }));
}

void ContentWorld::frames(int count) const
{
    for (int i = 0; i < count; ++i)
        SceneRunner::shared().stepFrame(1.0f / 60);
}

std::string ContentWorld::runningScreen() const
{
    return screenNameOf(SceneRunner::shared().getRunningScene());
}

}
