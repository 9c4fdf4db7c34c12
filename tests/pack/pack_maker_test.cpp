#include "tools/pack/pack_maker.h"

#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"
#include "tools/pack/art.h"
#include "tools/pack/pack_check.h"
#include "tools/pack/plist_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace raro::pack {
namespace {

const std::string kDemoSource = std::string(RARO_DEMO_DIR) + "/HDR/pack";

std::map<std::string, std::string> filesUnder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            files[fs::relative(item.path(), folder).generic_string()] = test::readFile(item.path().string());
    }
    return files;
}

Size pictureSize(const std::string& path)
{
    RefPtr<Texture> texture = Texture::loadFromFile(path);
    return texture ? Size(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh())) : Size();
}

SpriteFrame* frameOf(const SpriteFrameCache::Sheet& sheet, const std::string& name)
{
    for (const auto& frame : sheet.frames) {
        if (frame->getName() == name)
            return frame.get();
    }
    return nullptr;
}

TEST(PackMaker, TheDemoTreeMakesThreeClassesThatCheckCleanAtHalfAndQuarterSize)
{
    test::TempDir out;
    MakeResult made = makePacks(kDemoSource, out.path(), 4);
    ASSERT_TRUE(made.ok) << made.error << "\n" << made.findings.text();
    const std::pair<const char*, float> classes[] = { { "HDR", 1.0f }, { "HD", 0.5f }, { "SD", 0.25f } };
    for (const auto& [name, scale] : classes) {
        const std::string pack = out.file(std::string(name) + "/pack/");
        EXPECT_EQ(checkPack(pack).text(), "0 errors, 0 warnings\n") << name;
        EXPECT_EQ(checkPack(out.file(std::string(name) + "/data.zip")).text(), "0 errors, 0 warnings\n") << name;
        EXPECT_EQ(pictureSize(pack + "Mainmenu_BG.png"), Size(1152 * scale, 2048 * scale)) << name;
        EXPECT_EQ(pictureSize(pack + "inner_bg.jpg"), Size(1152 * scale, 2048 * scale)) << name;
        SpriteFrameCache::Sheet sheet;
        std::string fault;
        ASSERT_TRUE(SpriteFrameCache::readSheet(pack + "internal-1.plist", sheet, fault)) << fault;
        ASSERT_NE(frameOf(sheet, "ui_button_1.png"), nullptr);
        EXPECT_EQ(frameOf(sheet, "ui_button_1.png")->getRect().size, Size(1000 * scale, 200 * scale)) << name;
        EXPECT_EQ(test::readFile(pack + "menu.json"), test::readFile(kDemoSource + "/menu.json"));
        EXPECT_EQ(test::readFile(pack + "MainScene.csb"), test::readFile(kDemoSource + "/MainScene.csb"));
    }
    // At the largest class the pictures are the source's own bytes.
    EXPECT_EQ(test::readFile(out.file("HDR/pack/Preview.png")), test::readFile(kDemoSource + "/Preview.png"));
}

TEST(PackMaker, TwoRunsWriteTheSameBytesWhateverTheNumberOfThreads)
{
    test::TempDir one, other;
    ASSERT_TRUE(makePacks(kDemoSource, one.path(), 2).ok);
    ASSERT_TRUE(makePacks(kDemoSource, other.path(), 8).ok);
    auto first = filesUnder(one.path()), second = filesUnder(other.path());
    EXPECT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first)
        EXPECT_TRUE(second.count(name) && second[name] == bytes) << name;
    // A rerun over the same folder leaves nothing of the last one behind.
    test::writeFile(one.file("HD/pack/stale.png"), "old");
    ASSERT_TRUE(makePacks(kDemoSource, one.path(), 2).ok);
    EXPECT_EQ(filesUnder(one.path()), second);
}

TEST(PackMaker, ARotatedTrimmedFrameOfAnotherToolComesOutUprightAndScaled)
{
    // A 40 x 20 picture, left half red and right half blue, trimmed from a 48 x 24 source and
    // stored turned clockwise (20 wide, 40 high in the texture) in the other spelling.
    test::TempDir source;
    Pixels texture;
    texture.width = 20;
    texture.height = 40;
    texture.rgba.assign(20 * 40 * 4, '\0');
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 20; ++x) {
            unsigned char* p = reinterpret_cast<unsigned char*>(&texture.rgba[(static_cast<std::size_t>(y) * 20 + x) * 4]);
            bool left = y < 20; // upright x runs down the stored picture
            p[0] = left ? 255 : 0;
            p[2] = left ? 0 : 255;
            p[3] = 255;
        }
    }
    test::writeFile(source.file("odd.png"), encodePng(texture));
    VariantMap frame { { "textureRect", "{{0,0},{40,20}}" }, { "spriteOffset", "{2,-2}" }, { "textureRotated", true },
                       { "spriteSourceSize", "{48,24}" } };
    test::writeFile(source.file("UpdatePopup_1.plist"),
                    propertyListXml(VariantMap { { "frames", VariantMap { { "odd.png", frame } } },
                                                 { "metadata", VariantMap { { "realTextureFileName", "odd.png" } } } }));
    test::TempDir out;
    MakeResult made = makePacks(source.path(), out.path(), 2);
    // A pack of one sheet does not check clean; the sheet is made all the same.
    EXPECT_FALSE(made.ok);
    SpriteFrameCache::Sheet sheet;
    std::string fault;
    ASSERT_TRUE(SpriteFrameCache::readSheet(out.file("HD/pack/UpdatePopup_1.plist"), sheet, fault)) << fault;
    ASSERT_EQ(sheet.frames.size(), 1u);
    const SpriteFrame& made0 = *sheet.frames[0];
    EXPECT_FALSE(made0.isRotated());
    EXPECT_EQ(made0.getRect().size, Size(20, 10));
    EXPECT_EQ(made0.getOriginalSize(), Size(24, 12));
    EXPECT_EQ(made0.getOffset(), Vec2(1, -1));
    Pixels picture = decodePicture(test::readFile(sheet.texturePath));
    auto at = [&](int x, int y) { return reinterpret_cast<const unsigned char*>(&picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4]); };
    int x0 = static_cast<int>(made0.getRect().origin.x), y0 = static_cast<int>(made0.getRect().origin.y);
    EXPECT_GT(at(x0 + 2, y0 + 5)[0], 200);
    EXPECT_LT(at(x0 + 2, y0 + 5)[2], 50);
    EXPECT_GT(at(x0 + 17, y0 + 5)[2], 200);
    EXPECT_LT(at(x0 + 17, y0 + 5)[0], 50);
}

TEST(PackMaker, ASourceThatIsNoFolderOrMakesABrokenPackFails)
{
    test::TempDir out;
    MakeResult missing = makePacks(out.file("nothing-here"), out.file("made"), 2);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("is not a folder"), std::string::npos);

    test::TempDir source;
    fs::copy(kDemoSource, source.path(), fs::copy_options::recursive);
    fs::remove(source.file("menu.json"));
    auto result = test::runProcess({ RARO_PACK_PATH, "make", source.path(), out.file("made"), "--jobs", "3" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("error: SD/menu.json: missing: every category screen is empty"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("error: HDR/menu.json: missing"), std::string::npos) << result.out;
}

TEST(PackMaker, APictureTooLargeToLoadOrAnOutputInsideTheSourceIsRefused)
{
    test::TempDir source, out;
    fs::copy(kDemoSource, source.file("src"), fs::copy_options::recursive);
    const std::string src = source.file("src");
    for (const std::string& into : { src, src + "/out", src + "/." }) {
        MakeResult refused = makePacks(src, into, 2);
        EXPECT_FALSE(refused.ok) << into;
        EXPECT_NE(refused.error.find("is SRC or inside it"), std::string::npos) << refused.error;
    }
    EXPECT_FALSE(fs::exists(src + "/HDR"));
    EXPECT_FALSE(fs::exists(src + "/out"));
    // A source inside a class folder that make replaces would be removed first.
    fs::create_directories(out.file("made/HD"));
    fs::copy(kDemoSource, out.file("made/HD/pack"), fs::copy_options::recursive);
    MakeResult inside = makePacks(out.file("made/HD/pack"), out.file("made"), 2);
    EXPECT_FALSE(inside.ok);
    EXPECT_NE(inside.error.find("which make replaces"), std::string::npos) << inside.error;
    EXPECT_TRUE(fs::exists(out.file("made/HD/pack/menu.json")));

    // One side past what the app loads: the check's limit, named with the file, before decoding.
    Pixels wide;
    wide.width = Texture::kMaxSide + 1;
    wide.height = 1;
    wide.rgba.assign(static_cast<std::size_t>(wide.width) * 4, '\x7f');
    test::writeFile(src + "/wide.png", encodePng(wide));
    auto result = test::runProcess({ RARO_PACK_PATH, "make", src, out.file("wide"), "--jobs", "2" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(src + "/wide.png claims " + std::to_string(Texture::kMaxSide + 1) + "x1 pixels, more than "
                              + std::to_string(Texture::kMaxSide) + " on a side"),
              std::string::npos)
        << result.err;
}

TEST(PackMaker, TheFirstLaunchThroughTheDemoServerOnTheMadeHdPackReachesTheMainMenu)
{
    test::TempDir out;
    auto made = test::runProcess({ RARO_PACK_PATH, "make", kDemoSource, out.path() });
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    devserver::DemoServer server(out.path());
    ASSERT_TRUE(server.start(0));
    test::writeFile(out.file("flow.txt"), "wait_screen GetstartedScence 30\ntap btnStart\nwait_screen Gnder 5\ntap btnMale\n"
                                          "wait_screen Yage 5\ntap btnAdult\nwait_screen Type 5\ntap btnBegineer\nwait_screen MainMenu 5\n"
                                          "assert_screen MainMenu\n");
    auto run = test::runProcess({ RARO_SIM_PATH, "--writable", out.file("w"), "--server", server.baseUrl(), "--frame", "720x1280",
                                  "--flow", out.file("flow.txt"), "--trace", out.file("trace.jsonl") });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    bool servedHd = false;
    for (const auto& request : server.requests())
        servedHd = servedHd || request.path == "/vantorweb/Raro/new/ANDROID/HD/data.zip";
    EXPECT_TRUE(servedHd);
    EXPECT_EQ(test::readFile(out.file("w/Raro/Mainmenu_BG.png")), test::readFile(out.file("HD/pack/Mainmenu_BG.png")));
}

}
}
