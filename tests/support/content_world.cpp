/*
 * Builds the surroundings a screen test needs and then plays the user. The constructor sets up
 * view, resolution class and pack folder in that order, since the later steps read paths that
 * depend on the earlier ones. Taps look up a shown node in the running scene, queue a touch and
 * step one frame; frames() moves time on by sixtieths of a second, so 30 frames are half a second.
 */
#include "tests/support/content_world.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"
#include "host/scene_dump.h"
#include "src/app/app_host.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "tools/pack/art.h"
#include "tools/pack/sheet_writer.h"

#include <filesystem>

namespace raro::test {

namespace {
// The exercises' own frames go into a sheet the app never loads, so no sheet of the pack is shadowed.
constexpr const char* kExerciseSheet = "test-exercises.plist";
constexpr const char* kInterfaceSheet = "internal-1";
}

ContentWorld::ContentWorld(const std::vector<std::string>& exercises, int frames, Size frameSize)
{
    FileUtils::shared().setBundleRoot(RARO_DEMO_RESOURCES);
    auto view = View::createWithFrameSize("test", frameSize);
    SceneRunner::shared().setView(view);
    // Has to come before the copy below: demoPackFolder() builds its path from
    // Utility::resourceTYPE, the name of the chosen class.
    const app::ResolutionClass chosen = app::AppHost::applyResolutionClass(*view);

    const std::string folder = app::Utility::getCachepath();
    std::filesystem::create_directories(folder);
    for (const char* extension : { ".plist", ".png" })
        std::filesystem::copy_file(demoPackFolder() + kInterfaceSheet + extension, folder + kInterfaceSheet + extension,
                                   std::filesystem::copy_options::overwrite_existing);
    SpriteFrameCache::shared().addSpriteFramesWithFile(folder + kInterfaceSheet + ".plist");

    if (exercises.empty())
        return;
    std::vector<pack::SheetPicture> pictures;
    // Frames are numbered from 1, so exercises A and B with three frames give six pictures,
    // "A/1.png" to "B/3.png". The index e goes to drawFigure along with the frame number, and the
    // scale factor is that of the class chosen above.
    for (std::size_t e = 0; e < exercises.size(); ++e) {
        for (int f = 1; f <= frames; ++f)
            pictures.push_back({ exercises[e] + "/" + std::to_string(f) + ".png",
                                 pack::drawFigure(320, static_cast<int>(e), f, frames, chosen.contentScaleFactor) });
    }
    pack::writeSpriteSheet(folder, kExerciseSheet, pictures);
    SpriteFrameCache::shared().addSpriteFramesWithFile(folder + kExerciseSheet);
}

std::string ContentWorld::demoPackFolder()
{
    return std::string(RARO_DEMO_DIR) + "/" + app::Utility::resourceTYPE + "/pack/";
}

void ContentWorld::installDemoPack() const
{
    // Overwriting is needed because the constructor has already put the interface sheet into this
    // folder. The sheets can be loaded only after the files are there.
    std::filesystem::copy(demoPackFolder(), app::Utility::getCachepath(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    app::ViewManager::loadSpriteSheets();
}

void ContentWorld::writePackFile(const std::string& name, const std::string& contents) const
{
    writeFile(app::Utility::getCachepath() + name, contents);
}

namespace {
// Press and release are queued together, so one frame handles both at the same point. True means
// that a node was found and touched, not that it reacted; with no node, nothing is queued and no
// frame runs.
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

// Changes state shared by the whole process: the two answers go into the key-value store, the two
// names into statics of Utility. Call it before the list screen is created.
void ContentWorld::chooseList(const std::string& category, const std::string& subCategory)
{
    app::Utility::setInitialValueForKey(app::PrefKey::Age, "Adult");
    app::Utility::setInitialValueForKey(app::PrefKey::XP, "Begineers");
    app::Utility::CateName = category;
    app::Utility::subCateName = subCategory;
}

std::string ContentWorld::runningScreen() const
{
    return screenNameOf(SceneRunner::shared().getRunningScene());
}

}
