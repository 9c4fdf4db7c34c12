/*
 * Builds node trees and timelines from small JSON layouts written into a temporary content folder,
 * then checks what the loader made of them. The tree and the timeline are loaded from the same
 * path by separate calls, and they meet when the root runs the timeline as an action. No scene
 * runner is involved: the tests step the shared action manager by hand, one sixtieth of a second
 * per timeline frame, so each expected value follows from the number of updates. Faulty files are
 * judged by the null result and by the log line that loading them leaves.
 */
#include "engine/ui/layout_file.h"

#include "engine/scene/action_manager.h"

#include "engine/scene/sprite.h"
#include "engine/ui/bitmap_text.h"
#include "engine/ui/button.h"
#include "engine/ui/list_view.h"
#include "tests/support/content_world.h"

#include <gtest/gtest.h>

#include <limits>

using namespace raro;

namespace {

// The root's size matters to the rest: box takes its place and size as fractions of 1000 by 800.
// Changing the keys, clip bounds or event frame here shifts the frame counts and positions
// expected by the timeline test.
const char* kLayout = R"({"type":"raro-layout","version":1,
 "root":{"type":"Node","name":"root","size":[1000,800],"children":[
   {"type":"Node","name":"box","percentPosition":[0.5,0.25],"percentSize":[0.5,0.5],"anchor":[0.5,0.5]},
   {"type":"Button","name":"btn","tag":7,"position":[100,200],"normal":"ui_button_1.png","source":"frame","z":3,
    "children":[{"type":"Text","name":"label","text":"OK","font":"fonts/arial.ttf","fontSize":40}]},
   {"type":"ListView","name":"list","size":[1000,400],"itemsMargin":5,"children":[
     {"type":"Button","name":"a","normal":"ui_button_1.png","source":"frame"},
     {"type":"Button","name":"b","normal":"ui_button_1.png","source":"frame"}]},
   {"type":"Sprite","name":"hidden","frame":"Back.png","visible":false,"scale":[2,3],"rotation":15,"opacity":128}]},
 "timeline":{"duration":30,"clips":{"Appear":[0,10],"Idle":[11,20]},
   "events":[{"frame":5,"name":"half"}],
   "tracks":[{"node":"box","property":"position","keys":[[0,[0,0]],[10,[100,50]]]},
             {"node":"hidden","property":"visible","keys":[[0,0],[5,1]]}]}})";

TEST(LayoutFileTest, BuildsTheNodeTreeWithItsPropertiesAndPercentLayout)
{
    test::ContentWorld world;
    world.writePackFile("test.csb", kLayout);
    auto root = LayoutFile::createNode(world.dir().path() + "Raro/test.csb");
    ASSERT_TRUE(root);
    Node* box = root->getChildByName("box");
    ASSERT_NE(box, nullptr);
    // The fractions resolve against the root's size: 0.5 * 1000 and 0.25 * 800 give (500, 200),
    // and half of each side gives 500 by 400.
    EXPECT_EQ(box->getPosition(), Vec2(500, 200));
    EXPECT_EQ(box->getContentSize(), Size(500, 400));
    // The cast yields null for a missing child as well as for one of another class, so the check
    // after it covers both the name and the type built from the file.
    auto* button = dynamic_cast<Button*>(root->getChildByName("btn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTag(), 7);
    EXPECT_EQ(button->getLocalZOrder(), 3);
    auto* label = dynamic_cast<BitmapText*>(button->getChildByName("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "OK");
    auto* list = dynamic_cast<ListView*>(root->getChildByName("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItems().size(), 2u);
    EXPECT_FLOAT_EQ(list->getItemsMargin(), 5);
    auto* sprite = dynamic_cast<Sprite*>(root->getChildByName("hidden"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_FLOAT_EQ(sprite->getScaleY(), 3);
    EXPECT_FLOAT_EQ(sprite->getRotation(), 15);
    EXPECT_EQ(sprite->getOpacity(), 128);
    EXPECT_EQ(sprite->getSpriteFrame()->getName(), "Back.png");
}

TEST(LayoutFileTest, TheTimelinePlaysClipsWithKeysEventsAndALastFrameCallback)
{
    test::ContentWorld world;
    world.writePackFile("test.csb", kLayout);
    const std::string path = world.dir().path() + "Raro/test.csb";
    auto root = LayoutFile::createNode(path);
    auto timeline = LayoutFile::createTimeline(path);
    ASSERT_TRUE(root && timeline);
    root->enterStage();
    root->runAction(timeline);
    std::vector<std::string> heard;
    timeline->setFrameEventCallFunc([&](const std::string& name) { heard.push_back(name); });
    int ended = 0;
    timeline->setLastFrameCallFunc([&] { ++ended; });
    // An unknown clip name is refused with false, and the callbacks set above are not called for
    // it.
    EXPECT_FALSE(timeline->play("Nowhere", false));
    ASSERT_TRUE(timeline->play("Appear", false));
    Node* box = root->getChildByName("box");
    // Starting a clip applies its first frame at once, before any update: the key at frame 0 has
    // already moved box away from its layout position of (500, 200).
    EXPECT_EQ(box->getPosition(), Vec2(0, 0));
    for (int i = 0; i < 5; ++i)
        ActionManager::shared().update(1.0f / 60);
    // Five updates reach frame 5, half way between the keys at 0 and 10, so the position is half
    // of (100, 50). The event and the visibility key also sit on frame 5 and must take effect on
    // that very frame.
    EXPECT_EQ(box->getPosition(), Vec2(50, 25));
    EXPECT_TRUE(root->getChildByName("hidden")->isVisible());
    EXPECT_EQ(heard, std::vector<std::string> { "half" });
    // Only five updates are needed to get from frame 5 to frame 10. The other five show that a
    // finished clip stays on its last frame and does not call the end callback again.
    for (int i = 0; i < 10; ++i)
        ActionManager::shared().update(1.0f / 60);
    EXPECT_EQ(box->getPosition(), Vec2(100, 50));
    EXPECT_EQ(timeline->getCurrentFrame(), 10);
    EXPECT_FALSE(timeline->isPlaying());
    EXPECT_EQ(ended, 1);

    // Idle runs over frames 11 to 20, so 25 updates hold two full passes and part of a third. The
    // two ends reached add to the one already counted for Appear.
    timeline->play("Idle", true);
    for (int i = 0; i < 25; ++i)
        ActionManager::shared().update(1.0f / 60);
    EXPECT_TRUE(timeline->isPlaying());
    EXPECT_EQ(ended, 3); // looping: the end frame is reached once per cycle
}

TEST(LayoutFileTest, FrameNumbersBeyondTheIntRangeAreClampedAndStillPlay)
{
    // A clip bound past the largest int is that int, as a key frame's or the duration's is: the
    // clip plays on frame by frame. Keys clamped to both ends of the range still mix (frame 0 is
    // half way between them) without their distance overflowing.
    test::ContentWorld world;
    // Here the duration, the bounds 1e30, 2.5e9 and 3e38, and both key frames lie outside the int
    // range, while the clip Long still starts at an ordinary 0.
    world.writePackFile("long.csb", R"({"type":"raro-layout","version":1,
        "root":{"type":"Node","name":"root","children":[{"type":"Node","name":"box"}]},
        "timeline":{"duration":1e30,"clips":{"Long":[0,1e30],"Late":[2.5e9,3e38]},
          "tracks":[{"node":"box","property":"position","keys":[[-3e9,[0,0]],[3e9,[100,200]]]}]}})");
    const std::string path = world.dir().path() + "Raro/long.csb";
    auto root = LayoutFile::createNode(path);
    auto timeline = LayoutFile::createTimeline(path);
    ASSERT_TRUE(root && timeline);
    root->enterStage();
    root->runAction(timeline);
    int ended = 0;
    timeline->setLastFrameCallFunc([&] { ++ended; });

    ASSERT_TRUE(timeline->play("Long", false));
    for (int i = 0; i < 5; ++i)
        ActionManager::shared().update(1.0f / 60);
    EXPECT_TRUE(timeline->isPlaying());
    EXPECT_EQ(timeline->getCurrentFrame(), 5);
    Vec2 position = root->getChildByName("box")->getPosition();
    // With the keys clamped to the two ends of the int range, frame 5 lies a tiny fraction past
    // the middle. The mix is therefore about half of (100, 200), and a tolerance is used instead
    // of equality.
    EXPECT_NEAR(position.x, 50, 0.01);
    EXPECT_NEAR(position.y, 100, 0.01);

    // Both bounds past the largest int: the clip is its one last frame, reached at once.
    ASSERT_TRUE(timeline->play("Late", false));
    EXPECT_EQ(timeline->getCurrentFrame(), std::numeric_limits<int>::max());
    EXPECT_FALSE(timeline->isPlaying());
    // Long was still playing when Late replaced it, so the single call comes from Late, made
    // during play() without an update.
    EXPECT_EQ(ended, 1);
}

TEST(LayoutFileTest, BadFilesGiveNullAndOneLineNamingTheFileAndTheFault)
{
    test::ContentWorld world;
    // One faulty file per row: null contents mean the file is not written at all, and fault is the
    // piece of text the log line has to contain.
    struct Case {
        const char* name;
        const char* contents;
        const char* fault;
    };
    const Case cases[] = {
        { "missing.csb", nullptr, "not found" },
        { "broken.csb", "{\"type\":\"raro-layout\",", "not JSON" },
        { "other.csb", "{\"type\":\"something\",\"root\":{}}", "not a raro-layout file" },
        { "unknown.csb", "{\"type\":\"raro-layout\",\"root\":{\"type\":\"Gizmo\"}}", "unknown node type 'Gizmo'" },
        { "noroot.csb", "{\"type\":\"raro-layout\"}", "a node is not an object" },
    };
    for (const auto& row : cases) {
        if (row.contents)
            world.writePackFile(row.name, row.contents);
        // A new recorder for each row, made after the file is written, keeps the count of log
        // lines to those of this one load.
        test::EventRecorder events;
        EXPECT_FALSE(LayoutFile::createNode(world.dir().path() + "Raro/" + row.name)) << row.name;
        auto lines = events.named("log");
        // This has to stop the test on failure, because the next line reads the first entry.
        ASSERT_EQ(lines.size(), 1u) << row.name;
        std::string text = lines[0].fields.at("text").asString();
        EXPECT_NE(text.find(row.name), std::string::npos) << text;
        EXPECT_NE(text.find(row.fault), std::string::npos) << text;
    }
}

}
