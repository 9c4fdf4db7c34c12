/*
 * Drives the category, exercise list and preview screens in a test world: the tests write JSON
 * into a pack, put a choice into Utility's static fields, show a scene, run frames and inspect the
 * nodes. The screens pass state on through the same statics: subCateName, boolcond and
 * ineerCateName select what the list shows, _eximgString and actionid carry the listed exercises
 * and their frame counts, and prewvalue with imgsnumber name the exercise being opened. These have
 * to be set before the scene is created. A replaced scene takes over when a frame runs, so node
 * pointers must be fetched again after a change of screen.
 */
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/ui/list_view.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/screens/beauty.h"
#include "src/screens/load_floders.h"
#include "src/screens/preview_screen.h"
#include "tests/support/content_world.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

namespace {

// The two Standing titles have no entry in kPreviews, which gives the list rows without a preview
// record.
const std::vector<std::string> kExercises = { "Tree_Pose", "Cobra_Pose", "Extended_Side_Angle", "Standing_Forward",
                                              "Standing_Forwards" };

// A sub-category that mixes exercises and groups, a group titled with a space, and titles of
// 16 and 17 characters.
const char* kCatalogue = R"([{"CatID":[
  {"title":"Glow_Face","asanas":[
    {"userId":2,"title":"Tree_Pose"},
    {"userId":1,"title":"Morning_Flow","asanastitle":[{"title":"Cobra_Pose"},{"title":"Extended_Side_Angle"}]},
    {"userId":2,"title":"Extended_Side_Angle"},
    {"userId":2,"title":"Standing_Forward"},
    {"userId":2,"title":"Standing_Forwards"},
    {"userId":1,"title":"Seventeen_Letters","asanastitle":[{"title":"Tree_Pose"}]},
    {"userId":1,"title":"Sun Salutation","asanastitle":[{"title":"Tree_Pose"}]}]},
  {"title":"Glow Face","asanas":[{"userId":2,"title":"Cobra_Pose"}]}]}])";

// The order matters: the speed of a thumbnail follows from the position here, which is 0 for
// Tree_Pose, 1 for Cobra_Pose and 2 for Extended_Side_Angle.
const char* kPreviews = R"([{"title":"Tree_Pose","frames":3,"body":["Stand tall."]},
  {"title":"Cobra_Pose","frames":3},{"title":"Extended_Side_Angle","frames":3}])";

// Matches by substring and returns the whole lines in order, so that a test can check a count or
// the exact text without being disturbed by unrelated log lines.
std::vector<std::string> logLinesWith(const test::EventRecorder& events, const std::string& part)
{
    std::vector<std::string> lines;
    for (const auto& event : events.named("log")) {
        std::string text = event.fields.at("text").asString();
        if (text.find(part) != std::string::npos)
            lines.push_back(text);
    }
    return lines;
}

// The pack and the choice are in place before a scene is made. The choice is given in display
// form, "Glow Face", which both sub-category records of kCatalogue share.
class ExerciseListTest : public ::testing::Test {
protected:
    ExerciseListTest() : world(kExercises)
    {
        world.writePackFile("Male/Adult/Begineers/Beauty.json", kCatalogue);
        world.writePackFile("preview.json", kPreviews);
        test::ContentWorld::chooseList("Beauty", "Glow Face");
    }

    // Builds a new list screen from the current Utility values and runs one frame so that it
    // becomes the running scene. The screen is the scene's first child. The returned pointer does
    // not own it, so it must not be used once another scene has taken over.
    LoadFloders* show()
    {
        SceneRunner::shared().replaceScene(LoadFloders::createScene());
        world.frames(1);
        Scene* scene = SceneRunner::shared().getRunningScene();
        return dynamic_cast<LoadFloders*>(scene->getChildren().front().get());
    }

    // The names are also the keys for tapping and searching: exercise rows keep the file form,
    // while group and member rows carry the display form.
    std::vector<std::string> rowNames(LoadFloders* list) const
    {
        std::vector<std::string> names;
        for (Node* row : list->getListView()->getItems())
            names.push_back(row->getName());
        return names;
    }

    // Relies on the layout of a row: the label is its first child, and the thumbnail that other
    // tests look up is its last. The row has to be in the list, as the result of the search is
    // dereferenced directly.
    Label* labelOf(LoadFloders* list, const std::string& row) const
    {
        return dynamic_cast<Label*>(UIChildCaster::_findChildByNameRecursively(list, row)->getChildren().front().get());
    }

    test::ContentWorld world;
};

TEST_F(ExerciseListTest, ADeeplyNestedCatalogueOrPreviewListIsReadAsUnparsable)
{
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // Without the catalogue there are no rows; without the preview list all eight rows remain,
    // because the rows come from the catalogue alone.
    struct Case {
        const char* file;
        std::vector<std::string> rows; // what the list shows with that file refused
    } cases[] = {
        { "Male/Adult/Begineers/Beauty.json", {} },
        { "preview.json", { "Tree_Pose", "Morning Flow", "Extended_Side_Angle", "Standing_Forward", "Standing_Forwards",
                            "Seventeen Letters", "Sun Salutation", "Cobra_Pose" } },
    };
    for (const auto& c : cases) {
        // Both good files are written back first, so that exactly one file is bad in each case.
        world.writePackFile("Male/Adult/Begineers/Beauty.json", kCatalogue);
        world.writePackFile("preview.json", kPreviews);
        world.writePackFile(c.file, deep);
        test::EventRecorder events;
        LoadFloders* list = show();
        ASSERT_NE(list, nullptr) << c.file;
        EXPECT_EQ(rowNames(list), c.rows) << c.file;
        EXPECT_TRUE(Utility::_eximgString.empty()) << c.file; // no preview record for any row either way
        // The first count rules out nesting messages about other files, and the second ties the
        // single line to the file in question. One line for eight rows also means that a refused
        // preview list is not reported again for each row.
        EXPECT_EQ(logLinesWith(events, "nested deeper").size(), 1u) << c.file;
        EXPECT_EQ(logLinesWith(events, std::string(c.file) + " is nested deeper").size(), 1u) << c.file;
    }
}

// "Glow_Face" and "Glow Face" both match the choice, so the list joins seven rows of the first
// record with one of the second, in file order.
TEST_F(ExerciseListTest, TheOuterLevelListsGroupsAndExercisesOfEveryMatchingRecord)
{
    LoadFloders* list = show();
    EXPECT_EQ(rowNames(list), (std::vector<std::string> { "Tree_Pose", "Morning Flow", "Extended_Side_Angle", "Standing_Forward",
                                                          "Standing_Forwards", "Seventeen Letters", "Sun Salutation", "Cobra_Pose" }));
    // Only exercises with a preview record are handed on; groups and the two Standing titles are
    // left out. An index here is therefore not a row index: Cobra_Pose is in row 7, counted from
    // 0, but is element 2.
    EXPECT_EQ(Utility::_eximgString, (std::vector<std::string> { "Tree_Pose", "Extended_Side_Angle", "Cobra_Pose" }));
    EXPECT_EQ(Utility::actionid, (std::vector<int32_t> { 3, 3, 3 }));
    EXPECT_EQ(Utility::btncount, 2); // the last entry processed is the second record's exercise
    // The label's tag carries the frame count of the exercise's preview record.
    EXPECT_EQ(labelOf(list, "Tree_Pose")->getTag(), 3);
    EXPECT_EQ(labelOf(list, "Standing_Forward")->getTag(), Node::kInvalidTag); // no preview record
}

// The stored titles are converted and the choice is not. Both records become "Glow Face" and give
// 7 + 1 rows, while a choice of "Glow_Face" equals no converted title. Upper and lower case count
// as different.
TEST_F(ExerciseListTest, ASubCategoryMatchesByTheDisplayFormOfItsTitle)
{
    struct Case {
        const char* chosen;
        std::size_t rows;
    };
    for (const Case& row : { Case { "Glow Face", 8 }, Case { "Glow_Face", 0 }, Case { "glow face", 0 } }) {
        Utility::subCateName = row.chosen;
        EXPECT_EQ(show()->getListView()->getItems().size(), row.rows) << row.chosen;
    }
}

TEST_F(ExerciseListTest, ARowActsByItsOwnKindInAMixedList)
{
    show();
    Utility::btncount = 1; // as the list-wide mode would be after a list ending on a group
    ASSERT_TRUE(world.tap("Tree_Pose"));
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "PreviewScreen");
    EXPECT_EQ(Utility::prewvalue, "Tree_Pose");
    // The count is that of the exercise's preview record, which the preview needs for its
    // animation.
    EXPECT_EQ(Utility::imgsnumber, 3);
    EXPECT_FALSE(Utility::boolcond);

    show();
    // The opposite mismatch: 2 is the mode that a list ending on an exercise leaves behind, but
    // the row tapped next is a group.
    Utility::btncount = 2;
    ASSERT_TRUE(world.tap("Morning Flow"));
    // Opening a group shows the same kind of screen again, so its name alone does not prove that
    // anything happened; boolcond and ineerCateName tell that this is now the inner level.
    EXPECT_EQ(world.runningScreen(), "LoadFloders");
    EXPECT_TRUE(Utility::boolcond);
    EXPECT_EQ(Utility::ineerCateName, "Morning_Flow"); // the row's name, turned into file form by the inner build
}

// Opening a group does not narrow the list to it. The group's members take the place of its row,
// the other groups disappear and the plain exercises stay: Tree_Pose, two members, three exercises
// and the Cobra_Pose of the second record make seven rows.
TEST_F(ExerciseListTest, TheInnerLevelListsTheOpenedGroupsMembersByItsFileFormTitle)
{
    Utility::boolcond = true;
    Utility::ineerCateName = "Morning Flow";
    LoadFloders* list = show();
    EXPECT_EQ(Utility::ineerCateName, "Morning_Flow");
    EXPECT_EQ(rowNames(list), (std::vector<std::string> { "Tree_Pose", "Cobra Pose", "Extended Side Angle", "Extended_Side_Angle",
                                                          "Standing_Forward", "Standing_Forwards", "Cobra_Pose" }));
    ASSERT_TRUE(world.tap("Cobra Pose"));
    EXPECT_EQ(world.runningScreen(), "PreviewScreen");
    EXPECT_EQ(Utility::prewvalue, "Cobra_Pose"); // handed on as "Cobra Pose", turned into file form by the preview

    // A group stored with a space never matches the opened name turned into file form.
    Utility::ineerCateName = "Sun Salutation";
    // "Sun Salutation" is turned into "Sun_Salutation", which differs from the stored title. No
    // members are added and the five exercises of both records remain; eight rows would mean that
    // the outer level was shown.
    EXPECT_EQ(show()->getListView()->getItems().size(), 5u);
}

// The step lies between 16 and 17 characters: "Standing_Forward" keeps size 60, while longer
// titles drop to 50 in an exercise row and to 45 in a group or member row. The member title tested
// has 19 characters.
TEST_F(ExerciseListTest, LongTitlesGetASmallerFontByRowKind)
{
    Utility::boolcond = true;
    Utility::ineerCateName = "Morning Flow";
    LoadFloders* inner = show();
    EXPECT_FLOAT_EQ(labelOf(inner, "Standing_Forward")->getFontSize(), 60);    // 16 characters
    EXPECT_FLOAT_EQ(labelOf(inner, "Standing_Forwards")->getFontSize(), 50);   // 17, exercise row
    EXPECT_FLOAT_EQ(labelOf(inner, "Extended Side Angle")->getFontSize(), 45); // member row
    // The inner labels have been measured by now; the next show replaces the scene that holds
    // them.
    Utility::boolcond = false;
    LoadFloders* outer = show();
    EXPECT_FLOAT_EQ(labelOf(outer, "Seventeen Letters")->getFontSize(), 45);   // group row
    EXPECT_FLOAT_EQ(labelOf(outer, "Morning Flow")->getFontSize(), 60);
}

TEST_F(ExerciseListTest, ThumbnailsAnimateByTheirPreviewPosition)
{
    // Frames are sixtieths of a second here, so 0.65 s is 39 frames and 0.9 s is 54. A delay of 0
    // stands for no animation, not for the fastest one.
    EXPECT_FLOAT_EQ(LoadFloders::thumbnailDelay(0), 0);
    EXPECT_FLOAT_EQ(LoadFloders::thumbnailDelay(1), 0.9f);
    EXPECT_FLOAT_EQ(LoadFloders::thumbnailDelay(2), 0.65f);
    LoadFloders* list = show();
    auto thumbnail = [&](const std::string& row) {
        return dynamic_cast<Sprite*>(UIChildCaster::_findChildByNameRecursively(list, row)->getChildren().back().get());
    };
    Sprite* still = thumbnail("Tree_Pose");           // preview position 0
    // Cobra_Pose is the last of the eight rows but second in the preview list, so its speed shows
    // which of the two positions counts.
    Sprite* slow = thumbnail("Cobra_Pose");           // position 1
    Sprite* quick = thumbnail("Extended_Side_Angle"); // position 2
    EXPECT_EQ(still->getNumberOfRunningActions(), 0u);
    EXPECT_FLOAT_EQ(quick->getScaleX(), 0.5f);
    world.frames(38);
    EXPECT_EQ(quick->getSpriteFrame()->getName(), "Extended_Side_Angle/1.png");
    // This is the 39th frame, at which the quick thumbnail changes. The slow one needs another 15,
    // as 39 + 15 = 54.
    world.frames(1);
    EXPECT_EQ(quick->getSpriteFrame()->getName(), "Extended_Side_Angle/2.png");
    EXPECT_EQ(slow->getSpriteFrame()->getName(), "Cobra_Pose/1.png");
    world.frames(15);
    EXPECT_EQ(slow->getSpriteFrame()->getName(), "Cobra_Pose/2.png");
    EXPECT_EQ(still->getSpriteFrame()->getName(), "Tree_Pose/1.png");
}

TEST_F(ExerciseListTest, AThumbnailShowsPictureOneWhetherOrNotItsAnimationStartsThere)
{
    // Gap_Pose has pictures 2 and 3 only; Tree_Pose counts no frames, so it has no animation.
    for (const char* name : { "Gap_Pose/2.png", "Gap_Pose/3.png" })
        SpriteFrameCache::shared().addSpriteFrame(SpriteFrame::create(name, "sheet.png", Rect(0, 0, 4, 4), false, Vec2(), Size(4, 4)), name);
    world.writePackFile("Male/Adult/Begineers/Beauty.json",
                        R"([{"CatID":[{"title":"Glow_Face","asanas":[{"userId":2,"title":"Gap_Pose"},{"userId":2,"title":"Tree_Pose"},
                          {"userId":2,"title":"Cobra_Pose"}]}]}])");
    // Gap_Pose stands at position 1 and so gets 0.9 s a picture. Tree_Pose has two reasons to
    // stand still: position 0 and a count of 0.
    world.writePackFile("preview.json", R"([{"title":"Tree_Pose","frames":0},{"title":"Gap_Pose","frames":3},{"title":"Cobra_Pose","frames":3}])");
    // Has to exist before show, because the missed lookup is logged while the list is being built.
    test::EventRecorder events;
    LoadFloders* list = show();
    auto thumbnail = [&](const std::string& row) {
        return dynamic_cast<Sprite*>(UIChildCaster::_findChildByNameRecursively(list, row)->getChildren().back().get());
    };
    // Picture 1 of Gap_Pose is asked for by name, and missed, once; the others are found.
    EXPECT_EQ(logLinesWith(events, "sprite frame: "), std::vector<std::string> { "sprite frame: Gap_Pose/1.png is not in the frame cache" });
    EXPECT_EQ(thumbnail("Tree_Pose")->getSpriteFrame()->getName(), "Tree_Pose/1.png");
    EXPECT_EQ(thumbnail("Tree_Pose")->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(thumbnail("Cobra_Pose")->getSpriteFrame()->getName(), "Cobra_Pose/1.png");
    // 40 frames are fewer than the 54 that one picture lasts, so picture 2 is the first of the
    // animation: the missing picture 1 takes up no time of its own.
    world.frames(40); // the animation of Gap_Pose shows the pictures it has
    EXPECT_EQ(thumbnail("Gap_Pose")->getSpriteFrame()->getName(), "Gap_Pose/2.png");
}

// 2147483647 is the largest 32-bit int. The animation must be bounded by the pictures in the cache
// and not by the count, or building it would mean asking for over two billion names.
TEST_F(ExerciseListTest, AHugeFrameCountStopsAtThePicturesTheCacheHolds)
{
    world.writePackFile("preview.json", R"([{"title":"Tree_Pose","frames":3},{"title":"Cobra_Pose","frames":2147483647},
      {"title":"Extended_Side_Angle","frames":3}])");
    Utility::boolcond = true;
    Utility::ineerCateName = "Morning Flow";
    LoadFloders* list = show();
    Node* row = UIChildCaster::_findChildByNameRecursively(list, "Cobra Pose");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getChildren().front()->getTag(), 2147483647); // the count is handed on as it stands
    auto* thumbnail = dynamic_cast<Sprite*>(row->getChildren().back().get());
    // Position 1 in the preview list: 0.9 s a picture, over the three pictures there are.
    for (const char* picture : { "Cobra_Pose/2.png", "Cobra_Pose/3.png", "Cobra_Pose/1.png" }) {
        // Three steps of 54 frames lead to pictures 2, 3 and back to 1. The prompt return to 1
        // shows that no empty places follow the last picture.
        world.frames(54);
        EXPECT_EQ(thumbnail->getSpriteFrame()->getName(), picture);
    }

    ASSERT_TRUE(world.tap("Cobra Pose"));
    ASSERT_EQ(world.runningScreen(), "PreviewScreen");
    EXPECT_EQ(Utility::imgsnumber, 2147483647);
    Sprite* figure = dynamic_cast<PreviewScreen*>(SceneRunner::shared().getRunningScene()->getChildren().front().get())->getFigure();
    for (const char* picture : { "Cobra_Pose/2.png", "Cobra_Pose/3.png", "Cobra_Pose/1.png" }) {
        // The preview shows a picture for 48 frames, 0.8 s, where the thumbnail of the same
        // exercise takes 54.
        world.frames(48);
        EXPECT_EQ(figure->getSpriteFrame()->getName(), picture);
    }
    // boolcond is static and outlives this test's world; left at true it would go on selecting the
    // inner level.
    Utility::boolcond = false;
}

// From the inner level Back opens the list again with boolcond cleared, and from the outer level
// it leads to the categories. The first step uses the key and the second the button, so both ways
// back are exercised.
TEST_F(ExerciseListTest, BackLeadsOutwardOneLevelAtATime)
{
    Utility::boolcond = true;
    Utility::ineerCateName = "Morning Flow";
    show();
    // The key is only queued here; it takes effect in the frame that follows.
    EventDispatcher::shared().queueKey(KeyCode::Back, false);
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "LoadFloders");
    EXPECT_FALSE(Utility::boolcond);
    ASSERT_TRUE(world.tapTag(ContentScreen::kBackTag));
    EXPECT_EQ(world.runningScreen(), "Beauty");
}

TEST_F(ExerciseListTest, TwoTapsInOneFrameReplaceTheSceneOnce)
{
    // Created before show, so that the list's own screen event is counted as the first of the two.
    test::EventRecorder events;
    show();
    auto centre = [&](const std::string& name) {
        return UIChildCaster::_findChildByNameRecursively(SceneRunner::shared().getRunningScene(), name)->getWorldBoundingBox().center();
    };
    // All four touch events are queued before a frame runs, so both taps meet the same list. The
    // tap on Tree_Pose comes first and must decide which screen opens.
    for (const char* row : { "Tree_Pose", "Morning Flow" }) {
        EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, centre(row));
        EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, centre(row));
    }
    // The extra frames give a second replacement time to appear; it would raise the count of
    // screen events to 3.
    world.frames(3);
    ASSERT_EQ(events.named("screen").size(), 2u); // the list itself, then one replacement
    EXPECT_EQ(events.named("screen")[1].fields.at("name").asString(), "PreviewScreen");
}

TEST(CategoryScreenTest, ListsTheChosenCategorysSubCategoriesFromEveryRecord)
{
    test::ContentWorld world;
    world.writePackFile("menu.json", R"([{"name":"Meditation","data":["Breathing","Calm Mind"]},{"name":"Beauty","data":["Glow Face"]},
                                        {"name":"Meditation","data":["Focus"]}])");
    Utility::CateName = "Meditation";
    SceneRunner::shared().runWithScene(Beauty::createScene());
    world.frames(1);
    Scene* scene = SceneRunner::shared().getRunningScene();
    std::vector<std::string> rows;
    // Picks out the list by its type and passes over the layer's other children, such as the back
    // button.
    for (const auto& child : scene->getChildren().front()->getChildren()) {
        if (auto* view = dynamic_cast<ListView*>(child.get())) {
            for (Node* row : view->getItems())
                rows.push_back(row->getName() + "#" + std::to_string(row->getTag()));
        }
    }
    // A row's tag is the index of its menu record, and records of other categories count too:
    // "Focus" comes from the third record and so has tag 2, not 1. The two rows of the first
    // record share tag 0.
    EXPECT_EQ(rows, (std::vector<std::string> { "Breathing#0", "Calm Mind#0", "Focus#2" }));
    ASSERT_TRUE(world.tap("Calm Mind"));
    EXPECT_EQ(Utility::subCateName, "Calm Mind");
    EXPECT_EQ(world.runningScreen(), "LoadFloders");
}

// For a depth of at least 1 this is valid JSON with an empty innermost array, so the depth is the
// one thing that can get it refused.
std::string nestedArrays(int depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// Looks at the running scene, so a frame must have run since the scene was set.
std::vector<std::string> categoryRows()
{
    std::vector<std::string> rows;
    for (const auto& child : SceneRunner::shared().getRunningScene()->getChildren().front()->getChildren()) {
        if (auto* view = dynamic_cast<ListView*>(child.get())) {
            for (Node* row : view->getItems())
                rows.push_back(row->getName());
        }
    }
    return rows;
}

TEST(CategoryScreenTest, AMenuNested200000DeepOpensEmptyWithOneLine)
{
    test::ContentWorld world;
    world.writePackFile("menu.json", nestedArrays(200000));
    Utility::CateName = "Beauty";
    test::EventRecorder events;
    SceneRunner::shared().runWithScene(Beauty::createScene());
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "Beauty");
    // The refusal leaves a screen that works: it has no rows, but the Back key below still leads
    // to the main menu.
    EXPECT_TRUE(categoryRows().empty());
    EXPECT_EQ(logLinesWith(events, "nested deeper").size(), 1u);
    EXPECT_EQ(logLinesWith(events, "menu.json is nested deeper than 256 levels").size(), 1u);
    EventDispatcher::shared().queueKey(KeyCode::Back, false);
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "MainMenu");
}

TEST(CategoryScreenTest, AMissingMenuStillGivesTitleBackButtonAndBackKey)
{
    test::ContentWorld world;
    // No menu.json is written, so there is nothing to list for this category. The back button and
    // the Back key must not depend on the menu having been read.
    Utility::CateName = "Health";
    SceneRunner::shared().runWithScene(Beauty::createScene());
    world.frames(1);
    Scene* scene = SceneRunner::shared().getRunningScene();
    EXPECT_NE(scene->getChildren().front()->getChildByTag(ContentScreen::kBackTag), nullptr);
    EventDispatcher::shared().queueKey(KeyCode::Back, false);
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "MainMenu");
}

// Opens the preview directly, without a list before it. Tests about stepping therefore fill
// _eximgString and actionid themselves, as the list screen otherwise would.
class PreviewTest : public ::testing::Test {
protected:
    PreviewTest() : world(kExercises) { world.writePackFile("preview.json", kPreviews); }

    // The exercise and its count reach the screen through Utility alone, so both are set before
    // createScene. As with the list, the pointer is good until the next scene takes over.
    PreviewScreen* show(const std::string& exercise, int frames)
    {
        Utility::prewvalue = exercise;
        Utility::imgsnumber = frames;
        SceneRunner::shared().replaceScene(PreviewScreen::createScene());
        world.frames(1);
        return dynamic_cast<PreviewScreen*>(SceneRunner::shared().getRunningScene()->getChildren().front().get());
    }

    test::ContentWorld world;
};

TEST_F(PreviewTest, ArrowsHideAtTheEndsOfTheList)
{
    struct Case {
        std::vector<std::string> list;
        const char* exercise;
        bool previous;
        bool next;
    };
    // An arrow is hidden when the exercise is found at that end of the list; with a single title
    // both ends coincide and both arrows go. An exercise that is not in the list has no position,
    // so both arrows stay visible, as they do with an empty list.
    const Case cases[] = {
        { { "Tree_Pose", "Cobra_Pose", "Extended_Side_Angle" }, "Tree_Pose", false, true },
        { { "Tree_Pose", "Cobra_Pose", "Extended_Side_Angle" }, "Cobra_Pose", true, true },
        { { "Tree_Pose", "Cobra_Pose", "Extended_Side_Angle" }, "Extended_Side_Angle", true, false },
        { { "Tree_Pose" }, "Tree_Pose", false, false },
        { { "Cobra_Pose" }, "Tree_Pose", true, true },
        { {}, "Tree_Pose", true, true },
    };
    for (const auto& row : cases) {
        Utility::_eximgString = row.list;
        // actionid runs parallel to _eximgString, one count for each title, so the two are kept at
        // the same length.
        Utility::actionid.assign(row.list.size(), 3);
        PreviewScreen* preview = show(row.exercise, 3);
        EXPECT_EQ(preview->getPreviousButton()->isVisible(), row.previous) << row.exercise << " of " << row.list.size();
        EXPECT_EQ(preview->getNextButton()->isVisible(), row.next) << row.exercise << " of " << row.list.size();
    }
}

TEST_F(PreviewTest, PreviousAndNextStepWithoutWrapping)
{
    Utility::_eximgString = { "Tree_Pose", "Cobra_Pose", "Extended_Side_Angle" };
    // The counts differ so that imgsnumber shows which element was taken: 3 belongs to Tree_Pose
    // and 2 to Cobra_Pose. Equal counts would hide a step that changed the title alone.
    Utility::actionid = { 3, 2, 1 };
    PreviewScreen* preview = show("Cobra Pose", 2); // a display form is turned into file form
    EXPECT_EQ(Utility::prewvalue, "Cobra_Pose");
    preview->nextAction(PreviewScreen::kPreviousTag);
    EXPECT_EQ(Utility::prewvalue, "Tree_Pose");
    EXPECT_EQ(Utility::imgsnumber, 3);
    // Lets the new preview become the running scene, so that the tap below meets its button and
    // not that of the preview just left.
    world.frames(1);
    ASSERT_TRUE(world.tapTag(PreviewScreen::kNextTag));
    EXPECT_EQ(Utility::prewvalue, "Cobra_Pose");
    EXPECT_EQ(Utility::imgsnumber, 2);
    Utility::prewvalue = "Extended_Side_Angle";
    preview = show("Extended_Side_Angle", 1);
    // Called directly because the arrow is hidden at this end of the list. The step must leave
    // prewvalue as it is and not wrap round to Tree_Pose.
    preview->nextAction(PreviewScreen::kNextTag);
    EXPECT_EQ(Utility::prewvalue, "Extended_Side_Angle");
    preview = show("Tree_Pose", 3);
    preview->nextAction(PreviewScreen::kPreviousTag);
    EXPECT_EQ(Utility::prewvalue, "Tree_Pose");
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "PreviewScreen");
}

TEST_F(PreviewTest, TheFigurePlaysItsPicturesAndStandsStillWithoutACount)
{
    PreviewScreen* preview = show("Tree_Pose", 3);
    Sprite* figure = preview->getFigure();
    EXPECT_FLOAT_EQ(figure->getScaleX(), 1.4f);
    EXPECT_EQ(figure->getSpriteFrame()->getName(), "Tree_Pose/1.png");
    world.frames(48);
    EXPECT_EQ(figure->getSpriteFrame()->getName(), "Tree_Pose/2.png");
    // A count of 0 or less gives no animation, but picture 1 is still set, so the figure is not
    // blank.
    for (int count : { 0, -1 }) {
        preview = show("Tree_Pose", count);
        EXPECT_EQ(preview->getFigure()->getNumberOfRunningActions(), 0u) << count;
        EXPECT_EQ(preview->getFigure()->getSpriteFrame()->getName(), "Tree_Pose/1.png");
    }
}

TEST_F(PreviewTest, ParagraphsStackFromTheTopOfAColumnAtLeastAsTallAsTheView)
{
    PreviewScreen* preview = show("Nothing_Here", 0); // no record: an empty column
    EXPECT_FLOAT_EQ(preview->getBodyHeight(), 0);
    // The view's height has to be set before paragraphs are added, because it enters into the
    // height of the column.
    preview->getBodyScrollView()->setContentSize(Size(1152, 700));
    // The same vector goes into both calls, so the second one can still reach the paragraph placed
    // by the first.
    std::vector<Label*> labels;
    for (int i = 0; i < 2; ++i)
        preview->addParagraph(Label::createWithSystemFont("One paragraph", "fonts/arial.ttf", 55, Size(1000, 100)), labels, 576);
    // 860 is the view's 700 plus 100 for a paragraph and 60 for a gap. Two paragraphs with their
    // gaps would take 320 by themselves.
    EXPECT_FLOAT_EQ(preview->getBodyHeight(), 860);
    EXPECT_EQ(preview->getBodyScrollView()->getInnerContainerSize(), Size(1152, 860));
    // The first paragraph's top edge at the column's top; the next one a gap of 60 below it.
    EXPECT_FLOAT_EQ(labels[0]->getPosition().y + 50, 860);
    // Positions are centres and y grows upwards, so half the height of 100 is added to get the top
    // edge: 650 + 50 = 700.
    EXPECT_FLOAT_EQ(labels[1]->getPosition().y + 50, 860 - 100 - 60);

    preview = show("Tree_Pose", 3);
    // Tree_Pose has one text in its "body", which becomes one paragraph; the record's title and
    // count add nothing to the column.
    ASSERT_EQ(preview->getBodyScrollView()->getInnerContainer()->getChildrenCount(), 1u);
    auto* paragraph = dynamic_cast<Label*>(preview->getBodyScrollView()->getInnerContainer()->getChildren().front().get());
    EXPECT_EQ(paragraph->getString(), "Stand tall.");
    EXPECT_EQ(paragraph->getTextColor().r, 255);
}

TEST_F(PreviewTest, BackReturnsToTheList)
{
    show("Tree_Pose", 3);
    // The fixture opened the preview without a list, so Back must build the list screen itself and
    // not rely on an earlier one.
    ASSERT_TRUE(world.tapTag(ContentScreen::kBackTag));
    EXPECT_EQ(world.runningScreen(), "LoadFloders");
}

// The demo pack's Beauty / Posture for an adult beginner, with its group Quick Stretch opened,
// lists Hero Pose twice: once as a member of the group, once as an exercise of the sub-category.
TEST(PreviewWalkTest, EveryPositionOfAListWithARepeatedTitleIsVisitedOnceInOrderBothWays)
{
    test::ContentWorld world;
    world.installDemoPack();
    test::ContentWorld::chooseList("Beauty", "Posture");
    // Starts at the outer level, where Quick Stretch is a row that can be tapped; tapping it turns
    // boolcond to true.
    Utility::boolcond = false;
    SceneRunner::shared().replaceScene(LoadFloders::createScene());
    world.frames(1);
    ASSERT_TRUE(world.tap("Quick Stretch"));
    world.frames(1);
    // Hero_Pose stands at positions 2 and 5. Titles are handed on in file form, also those of
    // group members, whose rows are named in display form.
    const std::vector<std::string> listed = { "Seated_Twist", "Corpse_Pose", "Hero_Pose", "Child_Pose", "Upward_Dog", "Hero_Pose", "Warrior_One" };
    ASSERT_EQ(Utility::_eximgString, listed);
    // A copy, so that the expected counts stay fixed while the screens go on using actionid.
    const std::vector<int32_t> frames = Utility::actionid;
    const int last = static_cast<int>(listed.size()) - 1;

    // Each step replaces the scene, so the preview is looked up anew at each call instead of being
    // kept.
    auto preview = [] { return dynamic_cast<PreviewScreen*>(SceneRunner::shared().getRunningScene()->getChildren().front().get()); };
    auto expectAt = [&](int position) {
        // A failed ASSERT leaves the lambda and not the test; here it protects the uses of
        // preview() that follow.
        ASSERT_NE(preview(), nullptr) << position;
        EXPECT_EQ(Utility::prewvalue, listed[static_cast<std::size_t>(position)]) << position;
        EXPECT_EQ(Utility::imgsnumber, frames[static_cast<std::size_t>(position)]) << position;
        EXPECT_EQ(preview()->getPreviousButton()->isVisible(), position > 0) << position;
        EXPECT_EQ(preview()->getNextButton()->isVisible(), position < last) << position;
    };
    ASSERT_TRUE(world.tap("Seated_Twist"));
    expectAt(0);
    // The position has to be carried along and not searched for by title. From the second
    // Hero_Pose at 5 a search would find 2, and Next would lead to Child_Pose at 3 again, so
    // Warrior_One at 6 would never be reached.
    for (int position = 0; position < last; ++position) {
        ASSERT_TRUE(world.tapTag(PreviewScreen::kNextTag));
        expectAt(position + 1);
    }
    // On the way back the same search would turn 5 into 2 and lead to 1, leaving out Upward_Dog,
    // Child_Pose and the first Hero_Pose.
    for (int position = last; position > 0; --position) {
        ASSERT_TRUE(world.tapTag(PreviewScreen::kPreviousTag));
        expectAt(position - 1);
    }

    // Opening the second copy shows that copy's neighbours.
    ASSERT_TRUE(world.tapTag(ContentScreen::kBackTag));
    // The member's row is named "Hero Pose" with a space, so the name with the underscore picks
    // the exercise row, which is position 5. Its previous neighbour is Upward_Dog at 4; that of
    // the first copy would be Corpse_Pose at 1.
    ASSERT_TRUE(world.tap("Hero_Pose"));
    expectAt(5);
    ASSERT_TRUE(world.tapTag(PreviewScreen::kPreviousTag));
    expectAt(4);
    Utility::boolcond = false;
}

}
