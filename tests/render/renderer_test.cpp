/*
 * Draws scenes into off-screen frames of 720x1280 pixels and compares the bytes. draw returns
 * whether it had to redraw, and a Renderer keeps its pixels between calls. The tests of skipped
 * work therefore pair a renderer that may skip with a second one set to redraw always on a single
 * thread, which serves as the reference: the scene is changed, both draw it, and their pixels must
 * agree. A fixture supplies the shared view and a red picture; the last test runs a whole screen
 * of the app instead.
 */
#include "engine/render/renderer.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "engine/ui/widget.h"
#include "src/core/utility.h"
#include "src/screens/load_floders.h"
#include "tests/support/content_world.h"
#include "tools/pack/png_codec.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace raro;
using namespace raro::app;

namespace {

// A widget that only clips what it holds.
class ClipBox : public Widget {};

// A stage of 720x1280 pixels on design 1152 wide, and a 16x16 opaque red picture on disk.
class RendererTest : public ::testing::Test {
protected:
    RendererTest()
    {
        std::vector<uint8_t> red;
        for (int i = 0; i < 16 * 16; ++i)
            red.insert(red.end(), { 255, 0, 0, 255 });
        // The surface borrows the bytes of red without copying them, so the vector has to outlive
        // both the save and the surface.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(red.data(), 16, 16, 32, 16 * 4, SDL_PIXELFORMAT_RGBA32);
        IMG_SavePNG(surface, picture().c_str());
        SDL_FreeSurface(surface);
        auto view = View::createWithFrameSize("test", Size(720, 1280));
        // Fixed width gives 720 / 1152 = 0.625 pixels per design unit. Design (200, 1800), y up,
        // falls on x = 125 and y = (2048 - 1800) * 0.625 = 155 from the top, and the 16-unit
        // picture covers 10 pixels each way.
        view->setDesignResolutionSize(1152, 2048, ResolutionPolicy::FixedWidth);
        SceneRunner::shared().setView(view);
    }
    // The runner and the texture cache are shared by the whole process, so what this test put
    // there is dropped here. The body runs before the member dir is destroyed.
    ~RendererTest() override
    {
        SceneRunner::destroyInstance();
        TextureCache::shared().removeAll();
    }

    std::string picture() const { return dir.file("red.png"); }

    // The pixel at frame coordinates (x, y), y down, as 0xRRGGBBAA.
    static uint32_t pixelAt(const Renderer& renderer, int x, int y)
    {
        // rgba is a copy of the entire frame, so calling this for many pixels would be slow.
        auto rgba = renderer.pixels();
        const unsigned char* p = rgba.data() + (static_cast<std::size_t>(y) * renderer.width() + x) * 4;
        // The first byte is widened before its shift because 255 << 24 does not fit a signed int.
        return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }

    test::TempDir dir;
};

TEST_F(RendererTest, HugeAndUndefinedSizesAreDrawnAsFarAsTheyReachTheFrameWithoutUndefinedConversions)
{
    const float huge = 1e30f, nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Size clipSize;       // the clipping box's size, at the origin
        float spriteScale;   // the red picture's scale, at design (200, 1800)
        bool redShown;       // at the picture's frame pixel (125, 156)
    };
    // The first row is the control. A clip of 1e30 still has its anchor at 0 * 1e30 = 0, the
    // origin, while 0 times infinity is NaN; that is why the huge clip shows the picture and the
    // infinite one does not. A picture scaled by 1e30 is expected to be left out, not to fill the
    // frame with red.
    const std::vector<Case> cases = {
        { "an ordinary clip", Size(1152, 2048), 1, true },
        { "a clip of 1e30 points", Size(huge, huge), 1, true },
        { "an infinite clip, which puts its anchor nowhere", Size(inf, inf), 1, false },
        { "a clip of no size at all", Size(nan, nan), 1, false },
        { "a clip of -1e30 points", Size(-huge, -huge), 1, false },
        { "a picture scaled by 1e30", Size(1152, 2048), huge, false },
        { "a picture scaled by NaN", Size(1152, 2048), nan, false },
        { "a picture scaled by -1e30", Size(1152, 2048), -huge, false },
    };
    for (const auto& row : cases) {
        auto scene = Scene::create();
        auto box = createInitialized<ClipBox>();
        box->setClippingEnabled(true);
        box->setAnchorPoint(Vec2(0, 0));
        box->setContentSize(row.clipSize);
        scene->addChild(box);
        auto sprite = Sprite::createWithFile(picture());
        // Without this, a picture that failed to load would satisfy the rows that expect no red.
        ASSERT_TRUE(sprite->getSpriteFrame());
        sprite->setPosition(200, 1800);
        sprite->setScale(row.spriteScale);
        box->addChild(sprite);
        // A new renderer for each row, so that no pixels remain from the row before.
        Renderer renderer(720, 1280);
        renderer.draw(scene.get());
        EXPECT_EQ(pixelAt(renderer, 125, 156) == 0xff0000ffu, row.redShown) << row.what;
        // At scale 1 the picture covers x 120 to 130 and y 150 to 160. This far corner has to stay
        // opaque black in all rows.
        EXPECT_EQ(pixelAt(renderer, 700, 1200), 0x000000ffu) << row.what;
    }
}

// A sheet's texture on disk, of straight RGBA pixels.
std::string writeTexture(const test::TempDir& dir, const std::string& name, int width, int height,
                         const std::function<uint32_t(int x, int y)>& pixel)
{
    pack::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The callback packs red into the top byte and alpha into the lowest, the same layout
            // that pixelAt returns.
            const uint32_t value = pixel(x, y);
            unsigned char* p = pixels.at(x, y);
            p[0] = static_cast<unsigned char>(value >> 24);
            p[1] = static_cast<unsigned char>(value >> 16);
            p[2] = static_cast<unsigned char>(value >> 8);
            p[3] = static_cast<unsigned char>(value);
        }
    }
    test::writeFile(dir.file(name), pack::writePng(pixels));
    return dir.file(name);
}

TEST_F(RendererTest, ATrimmedFrameStoredTurnedDrawsWhatItsUntrimmedFrameStoredTurnedDraws)
{
    // A 10 x 16 source whose visible part, columns 1-6 and rows 2-11, is a gradient with soft
    // edges; both sheets store it turned clockwise (the source's top row down the right column).
    auto source = [](int x, int y) -> uint32_t {
        // Outside the visible part the source is fully transparent, so trimming removes nothing
        // that shows. Inside, red runs from 70 to 220 and is never 0, which the count of lit
        // pixels relies on.
        if (x < 1 || x > 6 || y < 2 || y > 11)
            return 0;
        const uint32_t alpha = (x == 1 || y == 11) ? 0x60 : 0xff;
        return static_cast<uint32_t>(40 + 30 * x) << 24 | static_cast<uint32_t>(20 * y) << 16 | 0x80u << 8 | alpha;
    };
    // Texel (x, y) comes from source column y and row 15 - x. Texel (4, 1), for example, holds
    // source (1, 11), the lower left corner of the visible part; the trimmed sheet holds the same
    // pixel at its texel (1, 1).
    const std::string whole = writeTexture(dir, "whole.png", 16, 10, [&](int x, int y) { return source(y, 15 - x); });
    // The visible 6 x 10 part, turned (10 x 6), at (1, 1) of a 12 x 8 texture.
    const std::string trimmed = writeTexture(dir, "trimmed.png", 12, 8, [&](int x, int y) {
        // Shifted by the one-texel transparent margin, sx runs up the visible rows and sy across
        // the visible columns: sx = 0 is source row 11 and sx = 9 is row 2.
        const int sx = x - 1, sy = y - 1;
        return sx >= 0 && sx < 10 && sy >= 0 && sy < 6 ? source(1 + sy, 2 + 9 - sx) : 0u;
    });
    // The rectangle gives the size before turning: 10 x 16 here although the texture is 16 x 10,
    // and 6 x 10 for the trimmed part although it fills 10 x 6 texels.
    const auto wholeFrame = SpriteFrame::create("whole", whole, Rect(0, 0, 10, 16), true, Vec2(), Size(10, 16));
    // Left 1, top 2 of a 10 x 16 source: the centre is (-1, +1) from the source's, y up.
    const auto trimmedFrame = SpriteFrame::create("trimmed", trimmed, Rect(1, 1, 6, 10), true, Vec2(-1, 1), Size(10, 16));
    std::vector<unsigned char> drawn[2];
    for (int i = 0; i < 2; ++i) {
        auto scene = Scene::create();
        auto sprite = Sprite::createWithSpriteFrame(i ? trimmedFrame : wholeFrame);
        // The fractional position and scale put edges between pixels, where a small error in the
        // offset or in the turned coordinates would change bytes.
        sprite->setPosition(300.3f, 900.7f);
        sprite->setScale(7.3f);
        scene->addChild(sprite);
        Renderer renderer(720, 1280);
        renderer.draw(scene.get());
        drawn[i] = renderer.pixels();
    }
    std::size_t lit = 0, differing = 0;
    for (std::size_t p = 0; p < drawn[0].size(); p += 4) {
        lit += drawn[0][p] != 0;
        differing += std::memcmp(&drawn[0][p], &drawn[1][p], 4) != 0;
    }
    // At 7.3 * 0.625 = 4.5625 pixels per texel the visible 6 x 10 part covers about 1249 pixels. A
    // count above 1000 rules out two blank frames passing as equal.
    EXPECT_GT(lit, 1000u);
    EXPECT_EQ(differing, 0u);
}

TEST_F(RendererTest, OnlyPicturesAFrameShowsAreDecodedAndABrokenOneIsLeftOutOnceReported)
{
    // Tall gradients, stretched over many rows of the frame.
    auto gradient = [&](const std::string& name, uint32_t tint) {
        // The tints used below have a zero low byte, so the exclusive or changes the colour and
        // leaves alpha at 255.
        return writeTexture(dir, name, 40, 300, [=](int x, int y) { return (static_cast<uint32_t>(x * 6) << 24 | static_cast<uint32_t>(y % 256) << 16 | 0xffu) ^ tint; });
    };
    const std::string shown[] = { gradient("a.png", 0), gradient("b.png", 0x30000000u), gradient("c.png", 0x00005000u) };
    const std::string outside = gradient("outside.png", 0x50500000u), clipped = gradient("clipped.png", 0x00303000u);
    // A picture whose header holds but whose data does not.
    std::string bytes = test::readFile(gradient("broken.png", 0));
    // Inverting changes each of these 16 bytes whatever it held. They lie in the middle of the
    // file, well past the header, so the picture's size can still be read.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    test::writeFile(dir.file("broken.png"), bytes);
    auto scene = Scene::create();
    for (int i = 0; i < 3; ++i) {
        auto sprite = Sprite::createWithFile(shown[i]);
        sprite->setPosition(200.0f + 350 * static_cast<float>(i), 1000.0f + 100 * static_cast<float>(i));
        sprite->setScale(2.3f + static_cast<float>(i));
        scene->addChild(sprite);
    }
    auto away = Sprite::createWithFile(outside);
    away->setPosition(-3000, 1000);
    scene->addChild(away);
    auto box = createInitialized<ClipBox>();
    box->setClippingEnabled(true);
    // The position (600, 600) would be on the frame, but it is far outside the box's 100 x 100
    // area; it is the clip alone that hides this picture.
    box->setContentSize(Size(100, 100));
    auto hidden = Sprite::createWithFile(clipped);
    hidden->setPosition(600, 600);
    box->addChild(hidden);
    scene->addChild(box);
    auto broken = Sprite::createWithFile(dir.file("broken.png"));
    broken->setPosition(576, 300);
    scene->addChild(broken);
    // Asking through addImage must not decode the picture itself, or the checks that expect false
    // could not hold.
    auto decoded = [](const std::string& path) { return TextureCache::shared().addImage(path)->isDecoded(); };

    test::EventRecorder events;
    Renderer renderer(720, 1280), full(720, 1280);
    full.setAlwaysRedraw(true);
    full.setSingleThreaded(true);
    ASSERT_TRUE(renderer.draw(scene.get()));
    for (const std::string& path : shown)
        EXPECT_TRUE(decoded(path)) << path;
    EXPECT_FALSE(decoded(outside));
    EXPECT_FALSE(decoded(clipped));
    // Nothing changed since the first draw, and a picture that failed to decode is no reason to
    // draw again.
    EXPECT_FALSE(renderer.draw(scene.get()));
    std::vector<std::string> logged;
    for (const auto& line : events.named("log"))
        logged.push_back(line.fields.at("text").asString());
    // The recorder was made before the first draw and is read after the second, so one line also
    // shows that the failure is not reported twice.
    EXPECT_EQ(logged, std::vector<std::string> { "picture: " + dir.file("broken.png") + " cannot be decoded" });
    // The pixels are taken while the broken sprite is still in the scene; the reference is then
    // drawn without it.
    const std::vector<unsigned char> drawn = renderer.pixels();
    broken->removeFromParent();
    full.draw(scene.get());
    EXPECT_EQ(drawn, full.pixels()) << "as if the broken picture were not there";

    // Coming into view is enough to get the picture decoded, within the very draw that first shows
    // it.
    away->setPosition(900, 1700);
    EXPECT_TRUE(renderer.draw(scene.get()));
    EXPECT_TRUE(decoded(outside));
    EXPECT_FALSE(decoded(clipped));
    full.draw(scene.get());
    EXPECT_EQ(renderer.pixels(), full.pixels());
}

TEST_F(RendererTest, AnUnchangedFrameIsNotRedrawnAndAChangedOneIsRedrawnWhereItChangedAsAFullRedrawDrawsIt)
{
    auto scene = Scene::create();
    auto sprite = Sprite::createWithFile(picture());
    sprite->setPosition(200, 1800);
    scene->addChild(sprite);
    // Overlapping it, so that an order change shows.
    auto other = Sprite::createWithFile(picture());
    other->setPosition(210, 1805);
    other->setColor(Color3B { 0, 255, 0 });
    other->setOpacity(180);
    scene->addChild(other);
    Renderer renderer(720, 1280), full(720, 1280);
    full.setAlwaysRedraw(true);
    full.setSingleThreaded(true);
    EXPECT_TRUE(renderer.draw(scene.get()));
    EXPECT_FALSE(renderer.draw(scene.get()));
    // A skipped draw also clears the area reported by the draw before it.
    EXPECT_TRUE(renderer.changedArea().empty());
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The rows run in order on one scene and their effects add up. The swap, for instance, puts
    // sprite above other, so hiding it next uncovers pixels that have to be drawn again from what
    // lies beneath.
    const std::vector<Change> changes = {
        { "a move", [&] { sprite->setPosition(201, 1800); } },
        { "a scale", [&] { sprite->setScale(1.5f); } },
        { "a colour", [&] { sprite->setColor(Color3B { 10, 20, 30 }); } },
        { "an opacity", [&] { sprite->setOpacity(100); } },
        { "a flip", [&] { sprite->setFlippedX(true); } },
        { "a rotation", [&] { sprite->setRotation(30); } },
        { "another picture", [&] { sprite->setSpriteFrame(Sprite::frameOfFile(picture())); sprite->setScale(2); } },
        { "the two swapped in order", [&] { sprite->setLocalZOrder(5); } },
        { "a hidden node", [&] { sprite->setVisible(false); } },
        { "a shown node", [&] { sprite->setVisible(true); } },
        { "a move across tiles", [&] { other->setPosition(900, 200); } },
    };
    for (const auto& change : changes) {
        change.apply();
        EXPECT_TRUE(renderer.draw(scene.get())) << change.what;
        EXPECT_FALSE(renderer.changedArea().empty()) << change.what;
        // The last row is the widest: other goes from about x = 131 to x = 562 in the frame, so
        // bounds around both places span some 440 columns, still below 720.
        EXPECT_LT(renderer.changedArea().right - renderer.changedArea().left, 720) << change.what << ": only where it changed";
        full.draw(scene.get());
        EXPECT_EQ(renderer.pixels(), full.pixels()) << change.what;
        // Drawing a change uses it up, so the same scene drawn once more is skipped.
        EXPECT_FALSE(renderer.draw(scene.get())) << change.what;
    }
    // Going from a scene to none is a change in itself, while none after none is not.
    EXPECT_TRUE(renderer.draw(nullptr));
    EXPECT_FALSE(renderer.draw(nullptr));
}

TEST(RendererSkipTest, TheAnimatedExerciseListSkipsFramesAndEveryFrameIsByteIdenticalToAFullRedraw)
{
    test::ContentWorld world;
    world.installDemoPack();
    test::ContentWorld::chooseList("Beauty", "Skin Detox");
    SceneRunner::shared().replaceScene(LoadFloders::createScene());
    world.frames(1);
    Renderer skipping(720, 1280), full(720, 1280);
    full.setAlwaysRedraw(true);
    full.setSingleThreaded(true);
    int skipped = 0, drawn = 0;
    // Three seconds: every thumbnail changes picture at least three times.
    for (int frame = 0; frame < 180; ++frame) {
        // A drag up the list, a frame at a time, then a press and release of Back: the button's
        // look changes and the screen goes.
        const Vec2 from(576, 700);
        if (frame == 10)
            EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, from);
        // The finger moves 25 units a frame, from 25 at frame 11 to 750 at frame 40. The release
        // at frame 41 is at 750 too, so it adds no movement of its own.
        if (frame > 10 && frame <= 40)
            EventDispatcher::shared().queueTouch(TouchPhase::Moved, 0, from + Vec2(0, 25.0f * static_cast<float>(frame - 10)));
        if (frame == 41)
            EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, from + Vec2(0, 750));
        if (frame == 60)
            world.tap("Back");
        // Touches queued above are handled in this step, before the two draws that have to show
        // their effect.
        world.frames(1);
        // Asked for anew on each turn, because Back changes the running scene and a pointer kept
        // from earlier could outlive it.
        Scene* scene = SceneRunner::shared().getRunningScene();
        bool redrawn = skipping.draw(scene);
        EXPECT_TRUE(full.draw(scene));
        (redrawn ? drawn : skipped) += 1;
        // The skipping renderer builds on its previous pixels, so one wrong frame could spoil
        // those after it. The assertion stops at the first.
        ASSERT_EQ(skipping.pixels(), full.pixels()) << "frame " << frame;
    }
    // The two counts add up to 180, so more than 100 skipped leaves at most 79 drawn. The lower
    // bound on drawn keeps a screen that hardly moves from passing.
    EXPECT_GT(skipped, 100);
    EXPECT_GT(drawn, 5);
}

}
