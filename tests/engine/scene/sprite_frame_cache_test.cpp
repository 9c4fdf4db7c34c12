/*
 * Checks SpriteFrameCache with small sheets written to a temporary folder and with frames added by
 * hand: what is parsed, which texture paths are accepted, what is logged and how numbered frames
 * are grouped by folder. The cache is one shared object that keeps its sheets and frames between
 * calls. destroyInstance() drops it with all it holds, so a reference from shared() may not be
 * used after that call.
 */
#include "engine/scene/sprite_frame_cache.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace raro;

namespace {

// Wraps ready frame entries and a texture name into a whole sheet. Both go in as they are, without
// XML escaping, so callers pass well-formed text.
std::string sheet(const std::string& frames, const std::string& texture)
{
    return "<plist version=\"1.0\"><dict><key>frames</key><dict>" + frames
        + "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>"
        + texture + "</string></dict></dict></plist>";
}

TEST(SpriteFrameCacheTest, ReadsBothSpellingsOfAFrame)
{
    test::TempDir dir;
    // Back.png uses the keys frame, offset, rotated and sourceSize, and pose/1.png uses
    // textureRect, spriteOffset, textureRotated and spriteSourceSize. The numbers of Back.png all
    // differ in size or sign, so a mixed-up field shows.
    test::writeFile(dir.file("pack/sheet.plist"),
                    sheet("<key>Back.png</key><dict><key>frame</key><string>{{2,4},{30,40}}</string>"
                          "<key>offset</key><string>{1,-1}</string><key>rotated</key><true/>"
                          "<key>sourceSize</key><string>{32,42}</string></dict>"
                          "<key>pose/1.png</key><dict><key>textureRect</key><string>{{0,0},{8,9}}</string>"
                          "<key>spriteOffset</key><string>{0,0}</string><key>textureRotated</key><false/>"
                          "<key>spriteSourceSize</key><string>{8,9}</string></dict>",
                          "sheet.png"));
    // Not a real picture: the texture only has to exist for the sheet to name it, and nothing here
    // decodes it.
    test::writeFile(dir.file("pack/sheet.png"), "png");
    SpriteFrameCache& cache = SpriteFrameCache::shared();
    ASSERT_TRUE(cache.addSpriteFramesWithFile(dir.file("pack/sheet.plist")));
    SpriteFrame* back = cache.getSpriteFrameByName("Back.png");
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->getRect().origin.x, 2);
    // The size stays as the sheet writes it, 30 by 40, although the frame is rotated.
    EXPECT_FLOAT_EQ(back->getRect().size.height, 40);
    EXPECT_TRUE(back->isRotated());
    EXPECT_EQ(back->getOffset(), Vec2(1, -1));
    EXPECT_EQ(back->getOriginalSize(), Size(32, 42));
    EXPECT_EQ(back->getTextureFile(), dir.file("pack/sheet.png"));
    ASSERT_NE(cache.getSpriteFrameByName("pose/1.png"), nullptr);
    EXPECT_EQ(cache.getSpriteFrameByName("pose/1.png")->getOriginalSize(), Size(8, 9));
    EXPECT_EQ(cache.getSpriteFrameByName("pose/2.png"), nullptr);
}

TEST(SpriteFrameCacheTest, ATextureNamedOutsideTheSheetsFolderIsRefused)
{
    test::TempDir dir;
    // The file does exist, so the refusal comes from its place and not from its absence. It is
    // named once by a relative path and once by an absolute one.
    test::writeFile(dir.file("outside.png"), "png");
    for (const std::string& texture : { std::string("../outside.png"), dir.file("outside.png") }) {
        // Both rounds write the same sheet path, and a sheet that is already loaded would not be
        // read again.
        SpriteFrameCache::destroyInstance();
        test::writeFile(dir.file("pack/sheet.plist"), sheet("<key>x.png</key><dict><key>frame</key><string>{{0,0},{1,1}}</string></dict>", texture));
        test::EventRecorder events;
        ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(dir.file("pack/sheet.plist"))) << texture;
        ASSERT_NE(SpriteFrameCache::shared().getSpriteFrameByName("x.png"), nullptr) << texture;
        // Only the texture is refused: the sheet loads and its frame can be found, but with an
        // empty texture path.
        EXPECT_EQ(SpriteFrameCache::shared().getSpriteFrameByName("x.png")->getTextureFile(), "") << texture;
        EXPECT_TRUE(test::logged(events, "'" + texture + "' refused")) << test::logText(events);
    }
}

TEST(SpriteFrameCacheTest, ASheetIsAddedOnceAndProblemsAreLoggedOncePerSheet)
{
    test::TempDir dir;
    test::writeFile(dir.file("a.plist"), sheet("<key>x.png</key><dict><key>frame</key><string>{{0,0},{1,1}}</string></dict>", "a.png"));
    test::EventRecorder events;
    SpriteFrameCache& cache = SpriteFrameCache::shared();
    // a.png is never written, so the first call succeeds and logs the missing texture, and the
    // second finds the sheet loaded. The missing sheet fails both times but is logged once, which
    // makes two lines for four calls.
    EXPECT_TRUE(cache.addSpriteFramesWithFile(dir.file("a.plist")));
    EXPECT_TRUE(cache.addSpriteFramesWithFile(dir.file("a.plist")));
    EXPECT_FALSE(cache.addSpriteFramesWithFile(dir.file("missing.plist")));
    EXPECT_FALSE(cache.addSpriteFramesWithFile(dir.file("missing.plist")));
    EXPECT_TRUE(cache.isSheetLoaded(dir.file("a.plist")));
    EXPECT_EQ(cache.frameCount(), 1u);
    EXPECT_EQ(events.named("log").size(), 2u); // the missing texture of a, the missing sheet
}

TEST(SpriteFrameCacheTest, NumberedFramesAreIndexedByFolderAsTheFramePictureNamesWriteThem)
{
    SpriteFrameCache::destroyInstance();
    SpriteFrameCache& cache = SpriteFrameCache::shared();
    // A frame counts as numbered when its name is the folder, a slash, a positive int as
    // std::to_string writes it and ".png". That leaves out 01, +2, -1, 0, the number too large for
    // an int, the empty number and the .jpg, while 2147483647, the largest int, still counts.
    // Back.png has no folder.
    const char* names[] = { "Tree_Pose/3.png",  "Tree_Pose/1.png",    "Tree_Pose/12.png", "Tree_Pose/01.png", "Tree_Pose/x.png",
                            "Tree_Pose/-1.png", "Tree_Pose/+2.png",   "Tree_Pose/4.jpg",  "Tree_Pose/.png",   "Tree_Pose/99999999999.png",
                            "Tree_Pose/0.png",  "Tree_Pose/2147483647.png", "a/b/5.png",  "Tree_Pose/1.png",  "Back.png" };
    for (std::size_t i = 0; i < std::size(names); ++i) // each frame as wide as its place in the list
        cache.addSpriteFrame(SpriteFrame::create(names[i], "sheet.png", Rect(0, 0, float(i + 1), 1), false, Vec2(), Size(1, 1)), names[i]);
    // Each number holds the frame stored under its name: the last one for a name added twice; the
    // numbers ascend, whatever order the frames were added in.
    auto numbersIn = [&](const std::string& folder) {
        std::vector<int> numbers;
        for (const auto& numbered : cache.numberedFrames(folder)) {
            numbers.push_back(numbered.first);
            // Compares pointers: the index and the lookup by name must hold the same frame object,
            // not merely equal ones.
            EXPECT_EQ(numbered.second.get(), cache.getSpriteFrameByName(folder + "/" + std::to_string(numbered.first) + ".png"));
        }
        return numbers;
    };
    EXPECT_EQ(numbersIn("Tree_Pose"), (std::vector<int> { 1, 3, 12, 2147483647 }));
    EXPECT_EQ(numbersIn("a/b"), std::vector<int> { 5 });
    // Frames in "a/b" belong to that folder alone and not to its parent.
    EXPECT_TRUE(numbersIn("a").empty());
    EXPECT_TRUE(numbersIn("Cobra_Pose").empty());
    // The second "Tree_Pose/1.png" has index 13 in the list and so width 14; the first, at index
    // 1, had width 2 and is replaced.
    EXPECT_EQ(cache.numberedFrames("Tree_Pose").front().second->getRect().size.width, 14.0f); // the second "Tree_Pose/1.png"
    // Leaves none of these frames to later users of the shared cache.
    SpriteFrameCache::destroyInstance();
}

}
