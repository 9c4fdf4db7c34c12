/*
 * Runs the pack maker over the demo's source tree and over broken or altered copies of it, and
 * judges the output by its bytes, its pixels and the pack check. Tests call makePacks directly
 * where they need the findings, and start the built tool where exit code, printed report,
 * permissions or file limits matter. Output trees are compared as maps from relative path to
 * bytes, so a missing, extra or changed file shows up alike. The failure table works on copies of
 * a single good output made on first use, and each test writes only into temporary folders of its
 * own.
 */
#include "tools/pack/pack_maker.h"

#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"
#include "tools/pack/art.h"
#include "tools/pack/pack_check.h"
#include "tools/pack/plist_writer.h"
#include "tools/pack/png_codec.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace raro::pack {
namespace {

// The source is itself the pack folder of the largest class, so a made HDR/pack has the same
// layout and can serve as the source of another make.
const std::string kDemoSource = std::string(RARO_DEMO_DIR) + "/HDR/pack";
// A make takes about a second, far longer on a machine that many builds share.
constexpr double kMakeTimeout = 240;

// Keys are paths relative to the folder with forward slashes, so trees in different temporary
// folders compare equal with a plain ==. Only regular files are recorded; an empty folder left
// behind would not show here.
std::map<std::string, std::string> filesUnder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            files[fs::relative(item.path(), folder).generic_string()] = test::readFile(item.path().string());
    }
    return files;
}

// A picture that does not load gives the default Size, so the caller's comparison fails and is
// reported instead of a null texture being used.
Size pictureSize(const std::string& path)
{
    RefPtr<Texture> texture = Texture::loadFromFile(path).valueOr(nullptr);
    return texture ? Size(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh())) : Size();
}

// The pointer is borrowed from the sheet, so the sheet must outlive its use. A name that is not
// there gives null, which callers rule out with an ASSERT before they dereference.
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
    // The scales apply to the source's pixel sizes: the 1152 x 2048 background is expected at 576
    // x 1024 for HD and 288 x 512 for SD.
    const std::pair<const char*, float> classes[] = { { "HDR", 1.0f }, { "HD", 0.5f }, { "SD", 0.25f } };
    for (const auto& [name, scale] : classes) {
        const std::string pack = out.file(std::string(name) + "/pack/");
        EXPECT_EQ(checkPack(pack).text(), "0 errors, 0 warnings\n") << name;
        // The archive is checked as well as the folder, because the app downloads data.zip and not
        // the loose files.
        EXPECT_EQ(checkPack(out.file(std::string(name) + "/data.zip")).text(), "0 errors, 0 warnings\n") << name;
        EXPECT_EQ(pictureSize(pack + "Mainmenu_BG.png"), Size(1152 * scale, 2048 * scale)) << name;
        EXPECT_EQ(pictureSize(pack + "inner_bg.jpg"), Size(1152 * scale, 2048 * scale)) << name;
        const Result<SpriteFrameCache::Sheet> sheet = SpriteFrameCache::readSheet(pack + "internal-1.plist");
        ASSERT_TRUE(sheet) << sheet.error();
        ASSERT_NE(frameOf(*sheet, "ui_button_1.png"), nullptr);
        EXPECT_EQ(frameOf(*sheet, "ui_button_1.png")->getRect().size, Size(1000 * scale, 200 * scale)) << name;
        // The menu and scene files are expected byte for byte in each class; only pictures and
        // sheets follow the scale.
        EXPECT_EQ(test::readFile(pack + "menu.json"), test::readFile(kDemoSource + "/menu.json"));
        EXPECT_EQ(test::readFile(pack + "MainScene.csb"), test::readFile(kDemoSource + "/MainScene.csb"));
    }
    // At the largest class the pictures are the source's own bytes.
    EXPECT_EQ(test::readFile(out.file("HDR/pack/Preview.png")), test::readFile(kDemoSource + "/Preview.png"));
}

TEST(PackMaker, TwoRunsWriteTheSameBytesWhateverTheNumberOfThreads)
{
    test::TempDir one, other;
    // Differing thread counts change the order in which work finishes, so any output that depended
    // on that order would differ between the two folders.
    ASSERT_TRUE(makePacks(kDemoSource, one.path(), 2).ok);
    ASSERT_TRUE(makePacks(kDemoSource, other.path(), 8).ok);
    auto first = filesUnder(one.path()), second = filesUnder(other.path());
    EXPECT_EQ(first.size(), second.size());
    // Equal sizes plus every first file found in the second make the trees equal. Going file by
    // file names the one that differs, which a single comparison of the maps would not do
    // readably.
    for (const auto& [name, bytes] : first)
        EXPECT_TRUE(second.count(name) && second[name] == bytes) << name;
    // A rerun over the same folder leaves nothing of the last one behind.
    test::writeFile(one.file("HD/pack/stale.png"), "old");
    ASSERT_TRUE(makePacks(kDemoSource, one.path(), 2).ok);
    // The other folder never held stale.png, so the maps can only match if the rerun removed it.
    EXPECT_EQ(filesUnder(one.path()), second);
}

TEST(PackMaker, ARotatedTrimmedFrameOfAnotherToolComesOutUprightAndScaled)
{
    // A 40 x 20 picture, left half red and right half blue, trimmed from a 48 x 24 source and
    // stored turned clockwise (20 wide, 40 high in the texture) in the other spelling, in a sheet
    // beside the demo's.
    test::TempDir source;
    // The odd sheet is added to a full copy of the demo, since a source without the sheets that
    // the app loads at start-up is itself an error.
    fs::copy(kDemoSource, source.path(), fs::copy_options::recursive);
    Pixels texture;
    texture.width = 20;
    texture.height = 40;
    texture.rgba.assign(20 * 40 * 4, '\0');
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 20; ++x) {
            unsigned char* p = texture.at(x, y);
            // Turning clockwise carries the left edge to the top, so stored rows 0 to 19 hold the
            // upright picture's left half and rows 20 to 39 its right half.
            bool left = y < 20; // upright x runs down the stored picture
            p[0] = left ? 255 : 0;
            p[2] = left ? 0 : 255;
            p[3] = 255;
        }
    }
    test::writeFile(source.file("odd.png"), writePng(texture, PngEffort::Plain));
    // The rectangle gives the upright size, 40 x 20, although the texture holds 20 x 40; the
    // rotated flag is what tells a reader to swap the sides.
    VariantMap frame { { "textureRect", "{{0,0},{40,20}}" }, { "spriteOffset", "{2,-2}" }, { "textureRotated", true },
                       { "spriteSourceSize", "{48,24}" } };
    test::writeFile(source.file("odd.plist"),
                    propertyListXml(VariantMap { { "frames", VariantMap { { "odd.png", frame } } },
                                                 { "metadata", VariantMap { { "realTextureFileName", "odd.png" } } } }));
    test::TempDir out;
    MakeResult made = makePacks(source.path(), out.path(), 2);
    ASSERT_TRUE(made.ok) << made.error << "\n" << made.findings.text();
    // HD is read because its factor of 0.5 keeps every number whole: 40 x 20 becomes 20 x 10, the
    // 48 x 24 source size 24 x 12, and the offset (2, -2) becomes (1, -1).
    const Result<SpriteFrameCache::Sheet> sheet = SpriteFrameCache::readSheet(out.file("HD/pack/odd.plist"));
    ASSERT_TRUE(sheet) << sheet.error();
    ASSERT_EQ(sheet->frames.size(), 1u);
    const SpriteFrame& made0 = *sheet->frames[0];
    EXPECT_FALSE(made0.isRotated());
    EXPECT_EQ(made0.getRect().size, Size(20, 10));
    EXPECT_EQ(made0.getOriginalSize(), Size(24, 12));
    EXPECT_EQ(made0.getOffset(), Vec2(1, -1));
    // The pixels are looked at too, since a frame with the right size and no rotated flag could
    // still hold the picture sideways or mirrored.
    const Result<Pixels> picture = decodePicture(test::readFile(sheet->texturePath));
    ASSERT_TRUE(picture) << picture.error();
    // The frame may lie anywhere in the new texture, so samples are taken from its origin. In the
    // 20 x 10 result the colours meet at x = 10; columns 2 and 17 on row 5 keep clear of that seam
    // and of the edges, and the loose bounds allow for filtering while scaling.
    int x0 = static_cast<int>(made0.getRect().origin.x), y0 = static_cast<int>(made0.getRect().origin.y);
    EXPECT_GT(picture->at(x0 + 2, y0 + 5)[0], 200);
    EXPECT_LT(picture->at(x0 + 2, y0 + 5)[2], 50);
    EXPECT_GT(picture->at(x0 + 17, y0 + 5)[2], 200);
    EXPECT_LT(picture->at(x0 + 17, y0 + 5)[0], 50);
}

TEST(PackMaker, TheSheetOptionsMakeClassesThatCheckCleanWithTheSameBytesOnAnyThreadsAndMakeAgainFromTheirOwnOutput)
{
    SheetOptions options;
    options.trim = true;
    options.extrude = 1;
    options.packing = { 3, 1024, 1024, true, true };
    test::TempDir one, other, again;
    MakeResult made = makePacks(kDemoSource, one.path(), 2, options);
    ASSERT_TRUE(made.ok) << made.error << "\n" << made.findings.text();
    ASSERT_TRUE(makePacks(kDemoSource, other.path(), 8, options).ok);
    // Trimming, extruding and splitting into parts must also be independent of the thread count,
    // so whole trees are compared again with 2 and 8 threads.
    EXPECT_EQ(filesUnder(one.path()), filesUnder(other.path()));
    // The figure sheets do not fit one 1024 x 1024 texture at the largest class.
    ASSERT_TRUE(fs::exists(one.file("HDR/pack/INNER-0-part2.plist")));
    for (const char* name : { "HDR", "HD", "SD" })
        EXPECT_EQ(checkPack(one.file(std::string(name) + "/data.zip")).text(), "0 errors, 0 warnings\n") << name;
    // A sheet made in parts comes back in as one sheet, its frames the same pictures.
    ASSERT_TRUE(makePacks(one.file("HDR/pack"), again.path(), 4, SheetOptions {}).ok);
    // The second make uses default options, under which the figures fit one sheet again; a
    // remaining part file would mean that the parts were taken for separate sheets.
    EXPECT_FALSE(fs::exists(again.file("HDR/pack/INNER-0-part2.plist")));
    EXPECT_EQ(checkPack(again.file("HDR/pack")).text(), "0 errors, 0 warnings\n");
    const Result<SpriteFrameCache::Sheet> partedRead = SpriteFrameCache::readSheet(one.file("HDR/pack/INNER-0.plist"));
    const Result<SpriteFrameCache::Sheet> wholeRead = SpriteFrameCache::readSheet(again.file("HDR/pack/INNER-0.plist"));
    ASSERT_TRUE(partedRead) << partedRead.error();
    ASSERT_TRUE(wholeRead) << wholeRead.error();
    const SpriteFrameCache::Sheet& parted = *partedRead;
    const SpriteFrameCache::Sheet& whole = *wholeRead;
    // Reading the first part's list brings in the textures of the others, so the frame count
    // compared next covers all the parts and not just the first.
    EXPECT_GT(parted.texturePaths.size(), 1u);
    ASSERT_EQ(whole.frames.size(), parted.frames.size());
    // Frames are paired by index, so their order must survive the round trip as well. Original
    // size and offset are compared because they must undo the trimming; the rectangles are not,
    // since a frame's place depends on the packing.
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        EXPECT_EQ(whole.frames[i]->getName(), parted.frames[i]->getName());
        EXPECT_EQ(whole.frames[i]->getOriginalSize(), parted.frames[i]->getOriginalSize());
        EXPECT_EQ(whole.frames[i]->getOffset(), parted.frames[i]->getOffset());
    }
}

// Every PNG of a tree, decoded.
std::map<std::string, Pixels> picturesUnder(const std::string& folder)
{
    std::map<std::string, Pixels> pictures;
    for (const auto& [name, bytes] : filesUnder(folder)) {
        if (fs::path(name).extension() != ".png")
            continue;
        // A picture that does not decode is reported and then left out of the map, so callers must
        // check that a name is present before they use it.
        const Result<Pixels> pixels = readPng(bytes);
        EXPECT_TRUE(pixels) << name << ": " << pixels.error();
        if (pixels)
            pictures[name] = *pixels;
    }
    return pictures;
}

TEST(PackMaker, UnscaledPicturesKeepEveryPixelThroughAMakeAndASecondMakeOfItsOutput)
{
    // A picture with every alpha level over colours that a truncated premultiplication rounds
    // away, beside the demo's anti-aliased art.
    test::TempDir source;
    fs::copy(kDemoSource, source.path(), fs::copy_options::recursive);
    // Alpha equals x, so each level from 0 to 255 occurs once per row. Red falls as alpha rises,
    // green is 37, 74 or 111 by row, and blue wraps at 256: x = 37 gives 259, stored as 3. Column
    // 0 is fully transparent yet has red 255, a colour that premultiplying would lose.
    Pixels ramp;
    ramp.width = 256;
    ramp.height = 3;
    ramp.rgba.resize(256 * 3 * 4);
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 3; ++y) {
            unsigned char* p = ramp.at(x, y);
            p[0] = static_cast<unsigned char>(255 - x);
            p[1] = static_cast<unsigned char>(37 * (y + 1));
            p[2] = static_cast<unsigned char>(x * 7);
            p[3] = static_cast<unsigned char>(x);
        }
    }
    test::writeFile(source.file("ramp.png"), writePng(ramp, PngEffort::Plain));
    test::TempDir first, second;
    MakeResult made = makePacks(source.path(), first.path(), 4);
    ASSERT_TRUE(made.ok) << made.findings.text();
    ASSERT_TRUE(makePacks(first.file("HDR/pack"), second.path(), 4).ok);
    // HDR is the class with factor 1, so its pictures must equal the source exactly. Both makes
    // are held against the original, not against each other, so a loss in the first cannot hide
    // behind a stable second. Sheet textures are included, which also pins where the frames are
    // placed.
    const auto original = picturesUnder(source.path()), once = picturesUnder(first.file("HDR/pack")),
               twice = picturesUnder(second.file("HDR/pack"));
    ASSERT_EQ(once.size(), original.size());
    for (const auto& [name, pixels] : original) {
        ASSERT_TRUE(once.count(name) && twice.count(name)) << name;
        EXPECT_TRUE(once.at(name).rgba == pixels.rgba) << name << " changed in the first make";
        EXPECT_TRUE(twice.at(name).rgba == pixels.rgba) << name << " changed in the second make";
    }
}

// A good make in a folder of its own, made once: each broken source below is made over a copy.
const std::string& goodOutput()
{
    // Function statics are set up once, in order, on the first call; the folder must stand before
    // the make that writes into it. The later check of the flag runs on each call, so a failed
    // make is reported to every test that asks for it.
    static test::TempDir folder;
    static bool made = makePacks(kDemoSource, folder.file("out"), 4).ok;
    EXPECT_TRUE(made);
    return folder.path();
}

void truncateFile(const std::string& path)
{
    // Half the file keeps its signature, so it is still recognised as a picture and the failure
    // comes from decoding, not from the test for PNG or JPEG.
    std::string bytes = test::readFile(path);
    test::writeFile(path, bytes.substr(0, bytes.size() / 2));
}

// Hands a folder tree to the unprivileged user, so that permissions bite for a root test run.
void giveToNobody(const std::string& folder)
{
    // The iterator does not yield the top folder itself, which is why it is handed over separately
    // below. For a symbolic link, lchown changes the link and not the file it points to.
    for (const auto& item : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(lchown(item.path().c_str(), 65534, 65534), 0) << item.path();
    EXPECT_EQ(chown(folder.c_str(), 65534, 65534), 0);
}

// The sanitizers' options for a run as the unprivileged user, whose suppression file (when the
// options name one) is copied into a folder handed to that user: the source tree's copy may lie
// where it cannot read. Nothing when no suppression file is named.
std::vector<std::string> sanitizerOptionsInside(const std::string& folder)
{
    // Must run before the folder is given away, so that the copied file changes owner too. For
    // "a=1:suppressions=/x/s:b=2" the key is found at 4 and the next colon at 21, so the path is
    // the 4 characters from 17 on. The result keeps "a=1:" and ":b=2" and has the copy's path in
    // between.
    const char* given = std::getenv("UBSAN_OPTIONS");
    const std::string options = given ? given : "";
    const std::string key = "suppressions=";
    const auto at = options.find(key);
    if (at == std::string::npos)
        return {};
    const auto end = options.find(':', at);
    const std::string file = options.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    const std::string copy = folder + "/ubsan.supp";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    // The result is a command prefix: env sets the changed options for the program that follows,
    // leaving the test's own environment alone.
    return { "/usr/bin/env", "UBSAN_OPTIONS=" + options.substr(0, at + key.size()) + copy + (end == std::string::npos ? "" : options.substr(end)) };
}

TEST(PackMaker, ABrokenSourceNamesItsFileAndLeavesTheLastGoodOutputAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& source)> breakSource;
        std::string expected; // a line of the report, or the start of one
        // AsNobody matters only when the tests run as root, whom permission bits do not stop; any
        // other user runs the command unchanged. WithSmallFiles wraps the command in a shell that
        // limits file size.
        enum class Run { Plain, AsNobody, WithSmallFiles } run { Run::Plain };
    };
    const Case cases[] = {
        { "corrupt PNG", [](const std::string& s) { test::writeFile(s + "/Preview.png", "not a picture at all"); },
          "error: Preview.png: is neither PNG nor JPEG" },
        { "truncated PNG", [](const std::string& s) { truncateFile(s + "/Mainmenu_BG.png"); },
          "error: Mainmenu_BG.png: the picture does not decode: the file ends before the picture does" },
        { "truncated texture", [](const std::string& s) { truncateFile(s + "/INNER-0.png"); },
          "error: INNER-0.png: the texture of INNER-0.plist does not decode: the file ends before the picture does" },
        { "frame outside its texture",
          [](const std::string& s) {
              // A valid 4 x 4 picture, 64 bytes of RGBA, replaces the sheet's texture. It decodes
              // without error, so the report has to come from comparing the frame rectangles with
              // the texture's size.
              Pixels small;
              small.width = small.height = 4;
              small.rgba.assign(64, '\x7f');
              test::writeFile(s + "/load-2.png", writePng(small));
          },
          "error: load-2.plist:panel_bg.png: the frame rectangle {{" },
        { "bad JSON", [](const std::string& s) { test::writeFile(s + "/menu.json", "[{\"name\": \"Beauty\", \"data\": [\"Glow Face\"]},]"); },
          "error: menu.json: not strict JSON" },
        { "missing sheet", [](const std::string& s) { fs::remove(s + "/load-1.plist"); },
          "error: load-1.plist: missing: the app loads this sprite sheet at start-up" },
        { "missing texture", [](const std::string& s) { fs::remove(s + "/load-1.png"); }, "error: load-1.plist: its texture load-1.png is missing" },
        { "unreadable folder", [](const std::string& s) { fs::permissions(s + "/Male/Adult", fs::perms::none); },
          "error: Male/Adult: cannot read the folder: Permission denied", Case::Run::AsNobody },
        { "full output disk", [](const std::string&) {}, "cannot write ", Case::Run::WithSmallFiles },
    };
    const bool root = geteuid() == 0;
    const std::string good = goodOutput();
    // Taken once before the loop and compared with after each row; the joined name relies on the
    // temporary folder's path ending in a slash.
    const auto before = filesUnder(good + "out");
    ASSERT_FALSE(before.empty());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The suppression file gets a folder of its own, because the listing at the end of the row
        // allows nothing in the work folder but the source and the output.
        test::TempDir work, sanitizerFiles;
        fs::copy(kDemoSource, work.file("src"), fs::copy_options::recursive);
        fs::copy(good + "out", work.file("out"), fs::copy_options::recursive);
        row.breakSource(work.file("src"));
        std::vector<std::string> command { RARO_PACK_PATH, "make", work.file("src"), work.file("out"), "--jobs", "4" };
        if (row.run == Case::Run::AsNobody && root) {
            if (!fs::exists("/usr/bin/setpriv")) {
                ADD_FAILURE() << "setpriv is needed to run without root's permissions";
                continue;
            }
            // A user namespace that maps only root (the emulated ARM64 suite runs in one) has no
            // other user to hand the files to.
            if (lchown(work.path().c_str(), 65534, 65534) != 0 && errno == EINVAL) {
                // Printed by hand because GTEST_SKIP would leave the whole test and drop the rows
                // that follow.
                std::printf("[ SKIPPED  ] %s: the unprivileged user is not mapped in this user namespace\n", row.name);
                continue;
            }
            const std::vector<std::string> options = sanitizerOptionsInside(sanitizerFiles.path());
            giveToNobody(sanitizerFiles.path());
            giveToNobody(work.path());
            command.insert(command.begin(), { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
            // Inserted last, so env comes first on the line, then setpriv, then the tool. With no
            // suppression file the list is empty and the command starts with setpriv.
            command.insert(command.begin(), options.begin(), options.end());
        }
        if (row.run == Case::Run::WithSmallFiles) {
            // No file may grow past 100 KiB, as on a disk that fills up; the signal the kernel
            // sends at the limit is ignored, so that the write fails with EFBIG instead.
            std::string line = "trap '' XFSZ; ulimit -f 100; exec";
            for (const auto& argument : command)
                line += " '" + argument + "'";
            // Both the file size limit and an ignored signal carry over exec, so they apply to the
            // tool itself. As exec replaces the shell, the exit code seen below is the tool's own.
            command = { "/bin/bash", "-c", line };
        }
        auto result = test::runProcess(command, kMakeTimeout);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_NE(result.out.find(row.expected), std::string::npos) << result.out;
        if (row.run == Case::Run::WithSmallFiles) {
            EXPECT_NE(result.out.find("File too large"), std::string::npos) << result.out;
        }
        // The summary counts exactly the errors listed.
        std::size_t errors = 0;
        // The first error may open the output with no line break before it; each later one must
        // start a line, so the words inside a message are not counted. In "error: a\nerror: b\n"
        // the matches are at 0 and 8, giving 2.
        for (std::size_t at = result.out.find("error: "); at != std::string::npos; at = result.out.find("\nerror: ", at + 1))
            ++errors;
        EXPECT_GE(errors, 1u);
        // The line break in front keeps a count of 2 from matching the end of 12. The summary says
        // "errors" even for one.
        EXPECT_NE(result.out.find("\n" + std::to_string(errors) + " errors, "), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("is as it was"), std::string::npos) << result.err;
        EXPECT_TRUE(filesUnder(work.file("out")) == before) << "the output changed";
        std::vector<std::string> left;
        // Only the top level is listed, as this is where a staging folder beside the output would
        // be.
        for (const auto& item : fs::directory_iterator(work.path()))
            left.push_back(item.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string> { "out", "src" })) << "the staging folder stayed";
        // The folder made unreadable gets its permissions back, since a user other than root could
        // not list or delete its contents otherwise. Errors are ignored here because this is only
        // tidying up after the row's checks.
        std::error_code ignored;
        fs::permissions(work.file("src/Male/Adult"), fs::perms::owner_all, ignored);
    }
}

TEST(PackMaker, ASourceThatIsNoFolderFailsAndWritesNothing)
{
    test::TempDir out;
    MakeResult missing = makePacks(out.file("nothing-here"), out.file("made"), 2);
    EXPECT_FALSE(missing.ok);
    // The whole report is compared, so a missing source must give this one error and no follow-on
    // errors about the files it lacks.
    EXPECT_EQ(missing.findings.text(), "error: " + out.file("nothing-here") + ": does not exist\n1 errors, 0 warnings\n");
    EXPECT_FALSE(fs::exists(out.file("made")));
}

TEST(PackMaker, AMakeIntoANewFolderOrOverOneWithOtherFilesKeepsThoseFiles)
{
    test::TempDir out;
    // Neither a nor b exists yet, so the make has to create the parent folders as well.
    ASSERT_TRUE(makePacks(kDemoSource, out.file("a/b/made"), 3).ok);
    EXPECT_TRUE(fs::is_regular_file(out.file("a/b/made/SD/data.zip")));
    test::writeFile(out.file("a/b/made/notes.txt"), "mine");
    // With the trailing slash std::filesystem sees an empty last name, yet the same folder must be
    // meant. The listing of the parent below would show a staging folder left beside it.
    ASSERT_TRUE(makePacks(kDemoSource, out.file("a/b/made/"), 3).ok);
    EXPECT_EQ(test::readFile(out.file("a/b/made/notes.txt")), "mine");
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(out.file("a/b")))
        left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> { "made" });
}

TEST(PackMaker, APictureTooLargeToLoadOrAnOutputInsideTheSourceIsRefused)
{
    test::TempDir source, out;
    fs::copy(kDemoSource, source.file("src"), fs::copy_options::recursive);
    const std::string src = source.file("src");
    // The source itself, a folder in it that does not exist yet, and the source spelled with a
    // dot, which a plain comparison of the strings would miss.
    for (const std::string& into : { src, src + "/out", src + "/." }) {
        MakeResult refused = makePacks(src, into, 2);
        EXPECT_FALSE(refused.ok) << into;
        EXPECT_NE(refused.error.find("is SRC or inside it"), std::string::npos) << refused.error;
    }
    // These are what a make would have created in the source, so their absence shows that the
    // refusal came before any writing.
    EXPECT_FALSE(fs::exists(src + "/HDR"));
    EXPECT_FALSE(fs::exists(src + "/out"));
    // A source inside a class folder that make replaces would be removed first.
    fs::create_directories(out.file("made/HD"));
    fs::copy(kDemoSource, out.file("made/HD/pack"), fs::copy_options::recursive);
    MakeResult inside = makePacks(out.file("made/HD/pack"), out.file("made"), 2);
    EXPECT_FALSE(inside.ok);
    EXPECT_NE(inside.error.find("which make replaces"), std::string::npos) << inside.error;
    // The source must still be there after the refusal, since replacing the HD folder would have
    // deleted it.
    EXPECT_TRUE(fs::exists(out.file("made/HD/pack/menu.json")));

    // One side past what the app loads: the check's limit, named with the file, before decoding.
    Pixels wide;
    // One pixel past the limit on one side and a single row high, so the side limit is hit while
    // the picture stays tiny in memory.
    wide.width = Texture::kMaxSide + 1;
    wide.height = 1;
    wide.rgba.assign(static_cast<std::size_t>(wide.width) * 4, '\x7f');
    test::writeFile(src + "/wide.png", writePng(wide));
    auto result = test::runProcess({ RARO_PACK_PATH, "make", src, out.file("wide"), "--jobs", "2" }, kMakeTimeout);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("error: wide.png: claims " + std::to_string(Texture::kMaxSide + 1) + "x1 pixels, more than "
                              + std::to_string(Texture::kMaxSide) + " on a side"),
              std::string::npos)
        << result.out;
}

TEST(PackMaker, TheFirstLaunchThroughTheDemoServerOnTheMadeHdPackReachesTheMainMenu)
{
    test::TempDir out;
    auto made = test::runProcess({ RARO_PACK_PATH, "make", kDemoSource, out.path() }, kMakeTimeout);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    // The server is given the made output folder, so the make must have succeeded first; its
    // address is asked for only after it has started.
    devserver::DemoServer server(out.path());
    ASSERT_TRUE(server.start(0));
    test::writeFile(out.file("flow.txt"), "wait_screen GetstartedScence 30\ntap btnStart\nwait_screen Gnder 5\ntap btnMale\n"
                                          "wait_screen Yage 5\ntap btnAdult\nwait_screen Type 5\ntap btnBegineer\nwait_screen MainMenu 5\n"
                                          "assert_screen MainMenu\n");
    // The simulator's frame of 720x1280 is expected to lead the app to the HD class; the server's
    // request log, read after the run, proves that it did.
    auto run = test::runProcess({ RARO_SIM_PATH, "--writable", out.file("w"), "--server", server.baseUrl(), "--frame", "720x1280",
                                  "--flow", out.file("flow.txt"), "--trace", out.file("trace.jsonl") });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    bool servedHd = false;
    for (const auto& request : server.requests())
        servedHd = servedHd || request.path == "/vantorweb/Raro/new/ANDROID/HD/data.zip";
    EXPECT_TRUE(servedHd);
    // Compares what the app unpacked into its writable folder with the loose file of the made
    // pack, which covers the archive, the download and the unpacking together.
    EXPECT_EQ(test::readFile(out.file("w/Raro/Mainmenu_BG.png")), test::readFile(out.file("HD/pack/Mainmenu_BG.png")));
}

}
}
