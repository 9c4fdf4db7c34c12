/*
 * Breaks the demo pack in one place at a time and compares the lines the pack checker reports with
 * the text expected for that break. The unbroken pack gives no findings, so a finding in the other
 * tests can be put down to the change they made. BrokenPack makes its changes in a copied folder,
 * demoArchive in a list of zip entries built from the same tree; either way the checker returns
 * Findings, which linesOf turns into text for hasLine to search. The tables hold the change and
 * the expected line, and each row starts from a fresh pack. Some tests also run the command as a
 * process and hold its output and exit code against the same findings.
 */
#include "tools/pack/pack_check.h"

#include "tests/support/test_world.h"
#include "tests/support/zip_bytes.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace raro::pack {
namespace {

// The slash at the end is part of the value: the archive test appends a bare file name to it to
// read menu.json.
const std::string kDemoPack = std::string(RARO_DEMO_DIR) + "/SD/pack/";

// A copy of the demo pack of class "SD" to break one thing in.
class BrokenPack {
public:
    // The member directory exists before this body runs, so the copy goes into it and the demo
    // pack itself is never written to. The copy has to be recursive because the catalogues lie
    // several folders deep, under Male/. This form of fs::copy throws when it fails, so a test
    // does not go on with half a pack.
    BrokenPack() { fs::copy(kDemoPack, m_dir.path(), fs::copy_options::recursive); }
    std::string path(const std::string& name) const { return m_dir.file(name); }
    // Changes only the first place that holds the text, so a row whose text occurs several times
    // relies on the file's order. The search text must be there: if the demo pack is edited and no
    // longer holds it, the case fails here by name, not later as a finding that did not come.
    // ASSERT_NE leaves only this function, which is why it returns void; the calling test carries
    // on. The method is const because it changes the file on disk and not the object.
    void replace(const std::string& name, const std::string& from, const std::string& to) const
    {
        std::string text = test::readFile(path(name));
        auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " is not in " << name;
        test::writeFile(path(name), text.replace(at, from.size(), to));
    }
    // Puts the contents in place of the whole file. It also serves to add a file the demo pack
    // does not have, as the extra.png row does.
    void write(const std::string& name, const std::string& contents) const { test::writeFile(path(name), contents); }
    // fs::remove returns false when there was nothing to delete, so a row that names a file the
    // demo pack no longer has fails here.
    void remove(const std::string& name) const { ASSERT_TRUE(fs::remove(path(name))) << name; }
    // A reference into the temporary directory object, so it is good only as long as this
    // BrokenPack lives.
    const std::string& folder() const { return m_dir.path(); }

private:
    test::TempDir m_dir;
};

// Keeps the order of sorted() and leaves out the summary with the counts, which only text() and
// the command add.
std::vector<std::string> linesOf(const Findings& findings)
{
    std::vector<std::string> lines;
    for (const auto& finding : findings.sorted())
        lines.push_back(finding.line());
    return lines;
}

// A line expected exactly, or, when it ends with "…", any line that starts with the rest.
bool hasLine(const std::vector<std::string>& lines, const std::string& expected)
{
    // In UTF-8 this one character takes three bytes, so the lengths below come from size() and are
    // not written as 1.
    const std::string ellipsis = "…";
    // The length is compared first because the sizes are unsigned: for an expected text shorter
    // than the ellipsis the subtraction would wrap round to a huge offset and compare would throw.
    bool prefix = expected.size() >= ellipsis.size() && expected.compare(expected.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    // For "error: preview.json: not strict JSON: …" this leaves "error: preview.json: not strict
    // JSON: ", with the space at its end, and any parser message may follow.
    const std::string start = prefix ? expected.substr(0, expected.size() - ellipsis.size()) : expected;
    // rfind with position 0 can match only at the start of the line, so it tests the prefix
    // without searching the rest.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return prefix ? line.rfind(start, 0) == 0 : line == start; });
}

// Each line gets its newline, the last one too, so the command's summary can be appended directly.
// No lines give an empty string, which is how a clean check is compared with "".
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// The base for the tests that break something: if the demo pack had a finding of its own, the
// tests that count lines or expect none would fail for a reason unrelated to their change.
TEST(PackCheck, TheDemoPackOfEveryClassChecksCleanAsAFolderAndAsAZip)
{
    // Three classes in two forms make six checks. The size of the sorted list is tested and not
    // the error count, so a warning or a note fails it too.
    for (const char* resolution : { "HDR", "HD", "SD" }) {
        for (const char* form : { "/pack", "/data.zip" }) {
            Findings findings = checkPack(std::string(RARO_DEMO_DIR) + "/" + resolution + form);
            EXPECT_EQ(findings.sorted().size(), 0u) << resolution << form << "\n" << joined(linesOf(findings));
        }
    }
}

// One way to break the pack and one line that must come of it. The name serves only the failure
// message. The pack is passed as const because its methods write to disk.
struct Case {
    const char* name;
    std::function<void(const BrokenPack&)> breakIt;
    const char* line; // expected among the findings
};

// The numbers in the expected lines follow from the edits. In the strict JSON row the second line
// is two spaces and then {"name": "Beauty", }, which puts the closing brace at column 22. The
// unfinished layout is 22 characters long, so its error stands at column 23, just past the end.
// Sun_Salutation has pictures 1 to 4: a count of 6 leaves pictures 5 and 6 without a sheet, and a
// count of 3 leaves picture 4 unused. A line that ends with "…" is compared only up to there.
const Case kCases[] = {
    // The category menu.
    { "menu missing", [](const BrokenPack& p) { p.remove("menu.json"); },
      "error: menu.json: missing: every category screen is empty" },
    { "menu not strict JSON", [](const BrokenPack& p) { p.write("menu.json", "[\n  {\"name\": \"Beauty\", }]"); },
      "error: menu.json: not strict JSON: Missing a name for object member. (at line 2, column 22); every category screen is empty" },
    { "menu not an array", [](const BrokenPack& p) { p.write("menu.json", "{\"name\": \"Beauty\"}"); },
      "error: menu.json: not an array: every category screen is empty" },
    { "menu category in another case", [](const BrokenPack& p) { p.replace("menu.json", "\"Beauty\"", "\"beauty\""); },
      "error: menu.json:[0].name: 'beauty' opens no category screen: it differs from 'Beauty' only in letter case" },
    { "menu without a category", [](const BrokenPack& p) { p.replace("menu.json", "\"Meditation\"", "\"Yoga\""); },
      "error: menu.json: no sub-categories for 'Meditation': its category screen is empty" },
    { "menu sub-category in file form", [](const BrokenPack& p) { p.replace("menu.json", "\"Weight Loss\"", "\"Weight_Loss\""); },
      "error: menu.json:[1].data[0]: 'Weight_Loss' holds '_': the exercise list compares it with each record's title in display form, so no record ever matches; write 'Weight Loss'" },
    { "menu sub-category not text", [](const BrokenPack& p) { p.replace("menu.json", "\"Weight Loss\"", "7"); },
      "error: menu.json:[1].data[0]: is an integer, not text: the row is blank and its list empty" },
    // The catalogues.
    { "catalogue missing", [](const BrokenPack& p) { p.remove("Male/Teenage/Advanced/Health.json"); },
      "error: Male/Teenage/Advanced/Health.json: missing: every Health list is empty for Teenage / Advanced" },
    { "catalogue not an array", [](const BrokenPack& p) { p.write("Male/Oldage/Intermediate/Fitness.json", "{}"); },
      "error: Male/Oldage/Intermediate/Fitness.json: not an array: every Fitness list is empty for Oldage / Intermediate" },
    { "sub-category in another case", [](const BrokenPack& p) { p.replace("Male/Adult/Begineers/Beauty.json", "\"Glow_Face\"", "\"glow_face\""); },
      "error: Male/Adult/Begineers/Beauty.json: no record for the sub-category 'Glow Face': its list is empty; the record 'glow_face' differs from it only in letter case" },
    { "sub-category with a trailing space", [](const BrokenPack& p) { p.replace("menu.json", "\"Glow Face\"", "\"Glow Face \""); },
      "error: Male/Adult/Begineers/Beauty.json: no record for the sub-category 'Glow Face ': its list is empty; the record 'Glow_Face' differs from it only in a space at the start or end" },
    { "record of no sub-category", [](const BrokenPack& p) { p.replace("Male/Adult/Begineers/Beauty.json", "\"Hair_Care\"", "\"Hair_Cair\""); },
      "warning: Male/Adult/Begineers/Beauty.json:[0].CatID[1]: the record 'Hair_Cair' matches no Beauty sub-category of menu.json" },
    { "group written with a space", [](const BrokenPack& p) { p.replace("Male/Adult/Begineers/Beauty.json", "\"Deep_Focus\"", "\"Deep Focus\""); },
      "error: Male/Adult/Begineers/Beauty.json:[0].CatID[0].asanas[1]: opening the group 'Deep Focus' lists no members: the inner level looks for a group titled 'Deep_Focus'" },
    { "group without members", [](const BrokenPack& p) { p.replace("Male/Adult/Begineers/Beauty.json", "\"asanastitle\"", "\"members\""); },
      "error: Male/Adult/Begineers/Beauty.json:[0].CatID[0].asanas[1]: a group without \"asanastitle\" members: opening it lists no members" },
    { "entry without a kind", [](const BrokenPack& p) { p.replace("Male/Adult/Begineers/Beauty.json", "\"userId\": 2,\n                        \"title\": \"Plank_Pose\"", "\"title\": \"Plank_Pose\""); },
      "warning: Male/Adult/Begineers/Beauty.json:[0].CatID[0].asanas[0]: no \"userId\": listed as an exercise" },
    // The previews.
    { "exercise without a preview record", [](const BrokenPack& p) { p.replace("preview.json", "\"Sun_Salutation\"", "\"Sun_salutation\""); },
      "error: Male/Teenage/Begineers/Beauty.json:[0].CatID[0].asanas[0]: no preview record 'Sun_Salutation' (listed in 30 places): the row has no thumbnail and its preview no pictures; the record 'Sun_salutation' differs from it only in letter case" },
    { "frame count as text", [](const BrokenPack& p) { p.replace("preview.json", "\"frames\": 4,", "\"frames\": \"4\","); },
      "error: preview.json:[0].frames: is text, not an integer: the app reads 0 frames" },
    { "frame count missing", [](const BrokenPack& p) { p.replace("preview.json", "\"frames\": 4,", ""); },
      "warning: preview.json:[0]: no \"frames\": the exercise shows picture 1 still" },
    { "frame count negative", [](const BrokenPack& p) { p.replace("preview.json", "\"frames\": 4,", "\"frames\": -2,"); },
      "error: preview.json:[0].frames: is negative: the app shows picture 1 still" },
    { "more frames than pictures", [](const BrokenPack& p) { p.replace("preview.json", "\"frames\": 4,", "\"frames\": 6,"); },
      "error: preview.json:[0]: no sprite sheet holds pictures 5, 6 of 'Sun_Salutation/N.png' (the preview's animation)" },
    { "pictures no record uses", [](const BrokenPack& p) { p.replace("preview.json", "\"frames\": 4,", "\"frames\": 3,"); },
      "warning: INNER-0.plist:Sun_Salutation/4.png: a picture no preview record uses" },
    { "record no list opens", [](const BrokenPack& p) { p.replace("preview.json", "[", "[{\"title\": \"Lonely_Pose\", \"frames\": 1, \"body\": []},"); },
      "warning: preview.json:[0]: the record 'Lonely_Pose' is opened by no list" },
    { "exercise title with a space", [](const BrokenPack& p) { p.replace("Male/Adult/Begineers/Beauty.json", "\"Plank_Pose\"", "\"Plank Pose\""); },
      "error: Male/Adult/Begineers/Beauty.json:[0].CatID[0].asanas[0]: no sprite sheet holds pictures 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 of 'Plank Pose/N.png' (the list's thumbnail, named from the title as written)" },
    // The sprite sheets.
    { "sheet missing", [](const BrokenPack& p) { p.remove("load-1.plist"); },
      "error: load-1.plist: missing: the app loads this sprite sheet at start-up" },
    { "sheet unreadable", [](const BrokenPack& p) { p.write("load-1.plist", "not a property list"); },
      "error: load-1.plist: is not a readable property list" },
    { "texture missing", [](const BrokenPack& p) { p.remove("load-1.png"); },
      "error: load-1.plist: its texture 'load-1.png' is missing" },
    { "texture undecodable", [](const BrokenPack& p) { p.write("load-1.png", "not a picture"); },
      "error: load-1.png: the texture of load-1.plist does not decode" },
    { "frame outside its texture", [](const BrokenPack& p) {
          // The sheet is read first so that the row can cut out the rectangle it holds now; the
          // demo sheet may then be packed anew without this row changing.
          std::string sheet = test::readFile(p.path("internal-1.plist"));
          // The inner find goes to the key of Back.png and the outer one to the first rectangle
          // after it, so the rectangle of another frame earlier in the sheet is passed over.
          auto rect = sheet.find("<string>{{", sheet.find("<key>Back.png</key>"));
          // The text cut out runs from the opening tag up to, but without, the closing tag, so the
          // new text leaves the closing tag out as well and the sheet stays well formed. A height
          // of 3500 takes the frame past the bottom of its texture. The replacement goes to the
          // first place with the same text, so no earlier frame may have an identical rectangle.
          p.replace("internal-1.plist", sheet.substr(rect, sheet.find("</string>", rect) - rect), "<string>{{0,0},{35,3500}}");
      },
      "error: internal-1.plist:Back.png: the frame rectangle {{0,0},{35,3500}} reaches outside its texture of …" },
    { "frame the code asks for", [](const BrokenPack& p) { p.replace("internal-1.plist", "<key>Back.png</key>", "<key>Back2.png</key>"); },
      "error: Back.png: no sprite sheet holds this frame, which the screens ask for" },
    { "frame a layout asks for", [](const BrokenPack& p) { p.replace("load-1.plist", "<key>cat_beauty.png</key>", "<key>cat_Beauty.png</key>"); },
      "error: MainScene.csb:btn_Beauty: no sprite sheet holds the frame 'cat_beauty.png'" },
    // The layouts.
    { "layout missing", [](const BrokenPack& p) { p.remove("Settings.csb"); },
      "error: Settings.csb: missing: the app opens this layout" },
    { "layout unreadable", [](const BrokenPack& p) { p.write("Settings.csb", "{\"type\": \"raro-layout\""); },
      "error: Settings.csb: does not read: not JSON (Missing a comma or '}' after an object member. at line 1, column 23)" },
    { "layout unreadable on a later line", [](const BrokenPack& p) { p.write("Settings.csb", "{\"type\": \"raro-layout\",\n  \"root\": {},\n}"); },
      "error: Settings.csb: does not read: not JSON (Missing a name for object member. at line 3, column 1)" },
    { "node missing", [](const BrokenPack& p) { p.replace("GameScreen.csb", "\"btnMale\"", "\"btnMan\""); },
      "error: GameScreen.csb:container_Node/btnMale: no button 'btnMale' in 'container_Node'" },
    { "node of another kind", [](const BrokenPack& p) {
          // The button gives up its name before the text node takes it. With the steps the other
          // way round two nodes would be called btnFemale for a moment, and the second replacement
          // would change whichever came first in the file.
          p.replace("GameScreen.csb", "\"btnFemale\"", "\"btnWoman\"");
          // The name is now found again, but on a text, so the checker reports the wrong kind and
          // not a missing node.
          p.replace("GameScreen.csb", "\"txtQuestion\"", "\"btnFemale\"");
      },
      "error: GameScreen.csb:container_Node/btnFemale: 'btnFemale' is a BitmapText, not a button" },
    { "bounds box missing", [](const BrokenPack& p) { p.replace("NormalPopupSingle.csb", "\"txtTitleBounds\"", "\"txtTitleBox\""); },
      "error: NormalPopupSingle.csb:popupContent/txtTitleBounds: no node 'txtTitleBounds' directly in 'popupContent'" },
    { "button label missing", [](const BrokenPack& p) { p.replace("NormalPopupDouble.csb", "\"name\":\"label\"", "\"name\":\"caption\""); },
      "error: NormalPopupDouble.csb:popupContent/btnYes/label: no text 'label' directly in 'popupContent/btnYes'" },
    { "popup clip missing", [](const BrokenPack& p) { p.replace("NormalPopupSingle.csb", "\"Idle\":", "\"Idling\":"); },
      "error: NormalPopupSingle.csb:timeline: no clip 'Idle'" },
    { "settings clip missing", [](const BrokenPack& p) { p.replace("Settings.csb", "\"Disappear\":", "\"Hide\":"); },
      "error: Settings.csb:timeline: no clip 'Disappear'" },
    { "picture a layout names", [](const BrokenPack& p) { p.remove("GenderBG.png"); },
      "error: GameScreen.csb:gamebg: the picture 'GenderBG.png' is missing from the pack" },
    { "page not named as the screen asks", [](const BrokenPack& p) { p.replace("Getstarted.csb", "\"screen_2\"", "\"page_2\""); },
      "warning: Getstarted.csb:container_Node/getstarted: page 2 is not named 'screen_2': the screen is not scaled to it" },
    { "picture the code opens", [](const BrokenPack& p) { p.remove("Preview.png"); },
      "error: Preview.png: the picture 'Preview.png' is missing from the pack" },
    { "picture nothing opens", [](const BrokenPack& p) { p.write("extra.png", test::readFile(p.path("Preview.png"))); },
      "warning: extra.png: a picture nothing in the app opens" },
    // The property lists.
    { "version file missing", [](const BrokenPack& p) { p.remove("UpdateVersion.plist"); },
      "error: UpdateVersion.plist: missing: the pack's extraction counts as failed" },
    { "version file without this platform", [](const BrokenPack& p) { p.replace("UpdateVersion.plist", "<string>android</string>", "<string>ios</string>"); },
      "error: UpdateVersion.plist:results: no \"android\" or \"all\" entry with a \"Version\": the pack's version is stored empty, so every content-version check downloads the pack again" },
    { "placements missing", [](const BrokenPack& p) { p.remove("PlacementConfig.plist"); },
      "error: PlacementConfig.plist: missing: no placement shows an ad until the server answers" },
    { "placement that shows nothing", [](const BrokenPack& p) { p.replace("PlacementConfig.plist", "<string>all</string>", "<string>ios</string>"); },
      "error: PlacementConfig.plist:results[0]: the placement 'OnEnter' shows no format on this platform: the app drops it" },
};

// Asks only that the expected line is among the findings, since one break may rightly give
// several: a renamed record, for instance, leaves its sub-category empty and is itself matched by
// none. The next test is the one that limits how many lines there are.
TEST(PackCheck, EachBrokenPackGivesItsFinding)
{
    for (const auto& c : kCases) {
        // Built inside the loop so that each row starts from an unbroken copy; a shared pack would
        // carry the earlier breaks along.
        BrokenPack pack;
        c.breakIt(pack);
        std::vector<std::string> lines = linesOf(checkFolder(pack.folder()));
        EXPECT_TRUE(hasLine(lines, c.line)) << c.name << ": expected\n  " << c.line << "\namong\n" << joined(lines);
    }
}

// A file that is missing or does not read gives its error and one note naming the checks built on
// it, which are skipped: without it each of them fails in turn (one trailing comma in menu.json
// gave 519 warnings, a record no sub-category matches and a picture no preview uses each).
TEST(PackCheck, AFileThatDoesNotReadGivesItsErrorAndOneNoteInsteadOfTheFollowOnFindings)
{
    const struct {
        const char* name;
        std::function<void(const BrokenPack&)> breakIt;
        const char* error;
        const char* note;
    } cases[] = {
        { "a trailing comma in the menu", [](const BrokenPack& p) { p.replace("menu.json", "\"Calm Mind\"\n", "\"Calm Mind\",\n"); },
          "error: menu.json: not strict JSON: Invalid value. (at line 36, column 9); every category screen is empty",
          "note: menu.json: not read, so the checks that need it were skipped: catalogue records against the menu's sub-categories; "
          "preview records no list opens; pictures no preview record uses" },
        { "a trailing comma in the previews", [](const BrokenPack& p) { p.replace("preview.json", "}\n]", "},\n]"); },
          "error: preview.json: not strict JSON: …",
          "note: preview.json: not read, so the checks that need it were skipped: pictures no preview record uses" },
        { "a catalogue missing", [](const BrokenPack& p) { p.remove("Male/Adult/Begineers/Beauty.json"); },
          "error: Male/Adult/Begineers/Beauty.json: missing: every Beauty list is empty for Adult / Begineers",
          "note: Male/Adult/Begineers/Beauty.json: not read, so the checks that need it were skipped: preview records no list opens; "
          "pictures no preview record uses" },
        { "a sheet with a broken tag", [](const BrokenPack& p) { p.replace("internal-1.plist", "<key>frames</key>", "<key>frames</key"); },
          "error: internal-1.plist: is not a readable property list",
          "note: internal-1.plist: not read, so the checks that need it were skipped: frames the layouts, screens and previews ask for; "
          "picture files nothing opens" },
        { "a trailing comma in a layout", [](const BrokenPack& p) { p.replace("Settings.csb", "\"type\":\"Sprite\"}", "\"type\":\"Sprite\",}"); },
          "error: Settings.csb: does not read: …",
          "note: Settings.csb: not read, so the checks that need it were skipped: frames nothing asks for; picture files nothing opens" },
    };
    for (const auto& c : cases) {
        BrokenPack pack;
        c.breakIt(pack);
        const Findings findings = checkFolder(pack.folder());
        const std::vector<std::string> lines = linesOf(findings);
        // The two lines are the error and its note. Any follow-on finding makes a third and fails
        // the row, even when both expected lines are there.
        EXPECT_EQ(lines.size(), 2u) << c.name << ":\n" << joined(lines);
        EXPECT_TRUE(hasLine(lines, c.error)) << c.name << ": expected\n  " << c.error << "\namong\n" << joined(lines);
        EXPECT_TRUE(hasLine(lines, c.note)) << c.name << ": expected\n  " << c.note << "\namong\n" << joined(lines);
        // With two lines in all, one error and no warnings, the note must be counted as neither.
        EXPECT_EQ(findings.errors(), 1u) << c.name;
        EXPECT_EQ(findings.warnings(), 0u) << c.name;
    }

    // As the command prints it: the error, the note after it, the summary, which counts no note.
    BrokenPack pack;
    // The first row is used because its error and note are both exact: the output is compared as a
    // whole below, where a text ending in "…" would not match.
    cases[0].breakIt(pack);
    auto run = test::runProcess({ RARO_PACK_PATH, "check", pack.folder() });
    // One error is enough for exit code 1; the note has no part in it.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, std::string(cases[0].error) + "\n" + cases[0].note + "\n1 errors, 0 warnings\n");
}

// The demo pack as a zip written byte by byte, with one entry more or one changed.
std::string demoArchive(const std::function<void(std::vector<test::ZipBytesEntry>&)>& change)
{
    std::vector<test::ZipBytesEntry> entries;
    for (const auto& entry : entriesOfTree(kDemoPack))
        entries.emplace_back(entry.name, entry.contents, true);
    // The change runs on the list before any bytes are laid out, so a row can add an entry or set
    // a false CRC or size on an existing one, and zipBytes then writes what the entry declares.
    change(entries);
    return test::zipBytes(entries);
}

// Returns a reference into the vector so that the caller can change the entry in place; it is good
// only until the vector grows. The first entry of that name is the one returned.
test::ZipBytesEntry& entryNamed(std::vector<test::ZipBytesEntry>& entries, const std::string& name)
{
    for (auto& entry : entries) {
        if (entry.name == name)
            return entry;
    }
    // ASSERT macros return without a value and cannot be used in a function that returns a
    // reference, so the failure is recorded and the first entry stands in for the missing one.
    // That needs a list with at least one entry, which the demo tree provides.
    ADD_FAILURE() << name;
    return entries.front();
}

// The expected line is a std::string here, not a const char* as in Case, because the row with the
// long name builds its text when the test runs.
struct ArchiveCase {
    const char* name;
    std::function<void(std::vector<test::ZipBytesEntry>&)> change;
    std::optional<std::uint64_t> freeBytes;
    std::string line;
};

TEST(PackCheck, EachEntryTheExtractorSkipsOrRefusesIsAFinding)
{
    // The name with a NUL is given its length, 13: three letters, the NUL and the nine of
    // "name.json". Without it the string would end at "bad". Its finding shows the byte as \x00 in
    // the place and as ? in the quoted log line. The long name is 305 bytes, 300 letters and
    // ".json", so it passes the limit of 255, and the log line quotes its first 200. The rows that
    // are skipped or replaced concern one entry; the CRC, size, overlap and total rows fail the
    // archive as a whole.
    const ArchiveCase cases[] = {
        { "traversal", [](auto& e) { e.emplace_back("Male/../../evil.json", "{}"); }, {}, "error: data.zip:Male/../../evil.json: archive: skipped the entry 'Male/../../evil.json' (outside the folder)" },
        { "absolute name", [](auto& e) { e.emplace_back("/etc/evil.json", "{}"); }, {}, "error: data.zip:/etc/evil.json: archive: skipped the entry '/etc/evil.json' (outside the folder)" },
        { "backslash traversal", [](auto& e) { e.emplace_back("..\\evil.json", "{}"); }, {}, "error: data.zip:..\\evil.json: archive: skipped the entry '..\\evil.json' (outside the folder)" },
        { "drive name", [](auto& e) { e.emplace_back("C:\\evil.json", "{}"); }, {}, "error: data.zip:C:\\evil.json: archive: skipped the entry 'C:\\evil.json' (outside the folder)" },
        { "link", [](auto& e) {
              // A zip holds a symbolic link as an entry whose contents are the link's target, here
              // /etc/passwd.
              test::ZipBytesEntry link("Preview2.png", "/etc/passwd");
              // Octal, as Unix writes file modes: 0120000 is the file type of a symbolic link and
              // 0777 its permission bits. Without the type the entry would be an ordinary file
              // with a short text in it.
              link.unixMode = 0120777;
              e.push_back(link);
          },
          {}, "error: data.zip:Preview2.png: archive: skipped the entry 'Preview2.png' (a link)" },
        { "duplicate", [](auto& e) { e.emplace_back("menu.json", "[]"); }, {}, "error: data.zip:menu.json: archive: the entry 'menu.json' is replaced by a later entry of the same name" },
        { "name with a NUL", [](auto& e) { e.emplace_back(std::string("bad\0name.json", 13), "{}"); }, {}, "error: data.zip:bad\\x00name.json: archive: skipped the entry 'bad?name.json' (a NUL byte in the name)" },
        { "name part too long", [](auto& e) { e.emplace_back(std::string(300, 'n') + ".json", "{}"); }, {}, // The log line quotes at most 200 bytes of a name.
          "error: data.zip:" + std::string(300, 'n') + ".json: archive: skipped the entry '" + std::string(200, 'n') + "' (a name part longer than 255 bytes)" },
        { "CRC fault", [](auto& e) { entryNamed(e, "menu.json").declaredCrc = 1234; }, {}, "error: data.zip: the app's extraction fails, so the download counts as failed: the entry 'menu.json' fails its CRC check" },
        { "size fault", [](auto& e) { entryNamed(e, "menu.json").declaredSize = 5; }, {}, "error: data.zip: the app's extraction fails, so the download counts as failed: the entry 'menu.json' holds more than its declared 5 bytes" },
        { "overlapping data", [](auto& e) {
              test::ZipBytesEntry copy("menu-copy.json", test::readFile(kDemoPack + "menu.json"), true);
              // The body to share is picked by number and not by name, while the expected line
              // names AgeBG.png. The row therefore depends on where that file stands in the
              // archive, and a file added to the demo pack can shift it.
              copy.sharesBodyOf = 1;
              e.push_back(copy);
          },
          {}, "error: data.zip: the app refuses the whole archive: archive: refused: the entries 'AgeBG.png' and 'menu-copy.json' overlap" },
        { "total too large", [](auto&) {}, 100000, "error: data.zip: the app refuses the whole archive: archive: refused: it unpacks to …" },
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The file has to be called data.zip, because the expected lines begin with that name.
        test::writeFile(dir.file("data.zip"), demoArchive(c.change));
        CheckOptions options;
        // Only the last row gives a figure: with 100000 bytes free, the unchanged demo pack is too
        // large to unpack. The other rows pass the empty value on.
        options.freeBytes = c.freeBytes;
        std::vector<std::string> lines = linesOf(checkPack(dir.file("data.zip"), options));
        EXPECT_TRUE(hasLine(lines, c.line)) << c.name << ": expected\n  " << c.line << "\namong\n" << joined(lines);
    }
}

TEST(PackCheck, SheetsInTheOtherSpellingReadTheSame)
{
    BrokenPack pack;
    std::string sheet = test::readFile(pack.path("internal-1.plist"));
    // Only the first pair spells out its type; the list takes its element type from it, and the
    // other braces are converted to the same pair of C strings.
    for (auto [from, to] : { std::pair { "<key>frame</key>", "<key>textureRect</key>" }, { "<key>offset</key>", "<key>spriteOffset</key>" },
                             { "<key>rotated</key>", "<key>textureRotated</key>" }, { "<key>sourceSize</key>", "<key>spriteSourceSize</key>" } }) {
        std::size_t count = 0;
        // The search goes on from one character past the start of the new key. It cannot find the
        // same place again, because no new key contains the old one. The closing tag is part of
        // the search text, so renaming "frame" leaves the "frames" key alone.
        for (auto at = sheet.find(from); at != std::string::npos; at = sheet.find(from, at + 1), ++count)
            sheet.replace(at, std::string(from).size(), to);
        // Without this a sheet that never had the old key would stay unchanged, and the test would
        // pass without trying the other spelling.
        ASSERT_GT(count, 0u) << from;
    }
    pack.write("internal-1.plist", sheet);
    // Clean in full, so the new keys are read with the same meaning: an unread rectangle or size
    // would show up as a finding.
    EXPECT_EQ(joined(linesOf(checkFolder(pack.folder()))), "");
}

// The findings are added out of order on purpose. The warning comes first and its file would sort
// first by name, yet it must end last. As plain text "[10]" would come before "[9]", so the order
// must compare the numbers. Five are added and one is a repeat, which leaves four lines and a
// count of three errors.
TEST(PackCheck, FindingsAreSortedWithErrorsFirstNumbersInOrderAndEachOnce)
{
    Findings findings;
    findings.warning("rule", "a.json", "[2]", "w");
    findings.error("rule", "preview.json", "[10]", "late");
    findings.error("rule", "preview.json", "[9]", "early");
    findings.error("rule", "preview.json", "[9]", "early");
    findings.error("rule", "menu.json", "", "whole file");
    EXPECT_EQ(findings.text(), "error: menu.json: whole file\n"
                               "error: preview.json:[9]: early\n"
                               "error: preview.json:[10]: late\n"
                               "warning: a.json:[2]: w\n"
                               "3 errors, 1 warnings\n");
}

TEST(PackCheck, TheCommandExitsOneOnErrorsZeroWhenCleanTwoOnBadUsageAndWritesTheSameFindingsAsJson)
{
    auto clean = test::runProcess({ RARO_PACK_PATH, "check", kDemoPack });
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.out, "0 errors, 0 warnings\n");

    // An error, a warning and a note.
    BrokenPack pack;
    // The missing layout gives both the error and the note about skipped checks.
    pack.remove("Settings.csb");
    // The warning comes from picture 4 of Sun_Salutation, which no record uses once the count is
    // 3. A missing layout does not skip that check, so the two breaks can stand in one pack.
    pack.replace("preview.json", "\"frames\": 4,", "\"frames\": 3,");
    auto broken = test::runProcess({ RARO_PACK_PATH, "check", pack.folder() });
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, checkFolder(pack.folder()).text());
    EXPECT_NE(broken.out.find("error: Settings.csb: missing"), std::string::npos) << broken.out;
    // find gives the first place of each word, so this and the next line compare where each group
    // begins.
    EXPECT_LT(broken.out.find("error: "), broken.out.find("warning: "));
    EXPECT_LT(broken.out.find("warning: "), broken.out.find("note: "));

    auto json = test::runProcess({ RARO_PACK_PATH, "check", "--json", pack.folder() });
    EXPECT_EQ(json.exitCode, 1);
    rapidjson::Document document;
    // Has to stop the test on failure, because the reads below need a parsed document.
    ASSERT_FALSE(document.Parse(json.out.c_str()).HasParseError()) << json.out;
    std::vector<std::string> lines;
    std::set<std::string> rules;
    for (const auto& finding : document["findings"].GetArray()) {
        const std::string severity = finding["severity"].GetString();
        // Each JSON entry is made into a Finding again so that line() writes it just as the
        // command does. A severity other than error or warning is taken as a note, and if that is
        // not what the command printed, the comparison of the full text below fails.
        Finding parsed { severity == "error" ? Severity::Error : severity == "warning" ? Severity::Warning : Severity::Note,
                         finding["rule"].GetString(), finding["file"].GetString(), finding["where"].GetString(),
                         finding["message"].GetString() };
        lines.push_back(parsed.line());
        rules.insert(parsed.rule);
    }
    // Each finding carries the id scripts filter on.
    EXPECT_TRUE(rules.count("missing-layout")) << json.out;
    EXPECT_TRUE(rules.count("unused-picture")) << json.out;
    EXPECT_TRUE(rules.count("skipped-checks")) << json.out;
    // The set would hold an empty string if even one finding came without an id.
    EXPECT_FALSE(rules.count("")) << json.out;
    // The lines rebuilt from the JSON and its two counts must give the plain output character for
    // character, so both forms hold the same findings in the same order.
    EXPECT_EQ(joined(lines) + std::to_string(document["errors"].GetUint()) + " errors, " + std::to_string(document["warnings"].GetUint()) + " warnings\n",
              broken.out);

    // A path that is not there is a bad command line, said as such.
    auto nothing = test::runProcess({ RARO_PACK_PATH, "check", pack.folder() + "nosuch" });
    // The code is 2 although the output also counts one error, so a script can tell a wrong path
    // from a pack with errors, which gives 1.
    EXPECT_EQ(nothing.exitCode, 2);
    EXPECT_EQ(nothing.out, "error: " + pack.folder() + "nosuch: does not exist\n1 errors, 0 warnings\n");

    // In turn: no path, two paths, an unknown option and an unknown command. The first list spells
    // out its type so that the others can be deduced from it.
    for (const std::vector<std::string>& words : { std::vector<std::string> { "check" }, { "check", "a", "b" }, { "check", "--yaml", "a" }, { "inspect", "a" } }) {
        std::vector<std::string> arguments { RARO_PACK_PATH };
        arguments.insert(arguments.end(), words.begin(), words.end());
        EXPECT_EQ(test::runProcess(arguments).exitCode, 2) << words.back();
    }
}

}
}
