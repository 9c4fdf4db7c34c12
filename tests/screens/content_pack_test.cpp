/*
 * Writes small JSON files into a temporary folder and reads them back through ContentPack as a
 * menu, a catalogue or a preview list. Two outcomes recur: a missing or mistyped member reads as
 * an empty text, an empty list or 0 while its record keeps its place, and a document that is
 * malformed or not a list yields no records at all. Where log lines are counted, an EventRecorder
 * is made before the read. The last test covers the shared preview list, which is handed out again
 * until the bytes of its file change.
 */
#include "src/screens/content_pack.h"

#include "engine/services/file_utils.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace raro;
using namespace raro::app;

namespace {

TEST(ContentPackTest, TitleFormsAreWholeTextSubstitutions)
{
    EXPECT_EQ(ContentPack::toDisplayForm("Sun_Salutation"), "Sun Salutation");
    EXPECT_EQ(ContentPack::toFileForm("Weight Loss Plan"), "Weight_Loss_Plan");
    // Each underscore becomes one space, at the ends and in runs as well; nothing is trimmed or
    // merged. A title with an underscore of its own would therefore not survive the way to the
    // file form and back.
    EXPECT_EQ(ContentPack::toDisplayForm("__a_"), "  a ");
    EXPECT_EQ(ContentPack::toFileForm("Case Stays"), "Case_Stays");
    EXPECT_EQ(ContentPack::framePictureName("Tree_Pose", 3), "Tree_Pose/3.png");
    // Empty arguments keep their place in the path: the two empty segments after Male give three
    // slashes in a row.
    EXPECT_EQ(ContentPack::cataloguePath("P/", "", "", "Beauty"), "P/Male///Beauty.json");
}

TEST(ContentPackTest, TheMenuKeepsEveryRecordInFileOrder)
{
    test::TempDir dir;
    test::writeFile(dir.file("menu.json"), R"([{"name":"Beauty","data":["A","B"]},{"name":"Health","data":["C"]},
                                               {"name":"Beauty","data":["D",7]},{"data":"not a list"}])");
    auto menu = ContentPack::readMenu(dir.file("menu.json"));
    // Equal names are not merged, and a record without a name still counts, so positions here
    // match positions in the file.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[2].name, "Beauty");
    EXPECT_EQ(menu[2].data, (std::vector<std::string> { "D", "" })); // a number where text belongs reads as empty
    EXPECT_TRUE(menu[3].name.empty());
    EXPECT_TRUE(menu[3].data.empty());
    // An empty list, an object, plain words and a trailing comma all give an empty menu, so the
    // result alone does not tell an empty file list from a broken one.
    for (const char* text : { "[]", "{}", "not json", "[1,]" }) {
        test::writeFile(dir.file("bad.json"), text);
        EXPECT_TRUE(ContentPack::readMenu(dir.file("bad.json")).empty()) << text;
    }
    EXPECT_TRUE(ContentPack::readMenu(dir.file("missing.json")).empty());
}

// "data" holding `levels` nested arrays, the innermost holding "X": the whole file nests
// levels + 3 deep (the top array, the record, "data").
std::string menuNestingInData(int levels)
{
    return R"([{"name":"Beauty","data":["A",)" + std::string(levels, '[') + R"("X")" + std::string(levels, ']') + "]}]";
}

TEST(ContentPackTest, TheMenuReadsUpToTheNestingLimitAndRefusesDeeperWithOneLine)
{
    test::TempDir dir;
    // With the three outer levels, 253 nested arrays reach depth 256 and are read, while 254 reach
    // 257 and are refused. The rows of 200000 are there for a reader that recurses: it has to stop
    // at the limit, before the stack runs out.
    const int limit = 256;
    struct Case {
        std::string text;
        bool read;
    } cases[] = {
        { menuNestingInData(limit - 3), true },
        { menuNestingInData(limit - 2), false },
        { menuNestingInData(200000), false },
        { std::string(200000, '[') + std::string(200000, ']'), false },
    };
    for (const auto& c : cases) {
        test::writeFile(dir.file("menu.json"), c.text);
        // Made anew for each case, so that the count covers this read only.
        test::EventRecorder events;
        auto menu = ContentPack::readMenu(dir.file("menu.json"));
        EXPECT_EQ(menu.size(), c.read ? 1u : 0u) << c.text.size();
        if (c.read) {
            // However deep it goes, the nested array is a single element of data, and as it is not
            // text it reads as one empty string.
            EXPECT_EQ(menu[0].data, (std::vector<std::string> { "A", "" }));
            EXPECT_TRUE(events.named("log").empty());
        } else {
            ASSERT_EQ(events.named("log").size(), 1u) << c.text.size();
            EXPECT_NE(events.named("log")[0].fields.at("text").asString().find("nested deeper than 256"), std::string::npos);
        }
    }
}

// A title in Java's modified UTF-8 (U+1F9D8 as a surrogate pair) is refused with one line, in the
// menu and in the preview list alike.
TEST(ContentPackTest, PackFilesThatAreNotWellFormedUtf8AreRefusedWithOneLine)
{
    test::TempDir dir;
    // Each three-byte group encodes one half of a surrogate pair, which UTF-8 forbids. The
    // well-formed encoding of this character is the four bytes F0 9F A7 98.
    const std::string modified = "\xED\xA0\xBE\xED\xB7\x98";
    test::writeFile(dir.file("menu.json"), "[{\"name\":\"Beauty " + modified + "\",\"data\":[\"A\"]}]");
    // One recorder spans both reads, so two lines mean one for each file, the menu's first.
    test::EventRecorder events;
    EXPECT_TRUE(ContentPack::readMenu(dir.file("menu.json")).empty());
    test::writeFile(dir.file("preview.json"), "[{\"title\":\"Pose " + modified + "\",\"frames\":2}]");
    EXPECT_TRUE(ContentPack::PreviewList::read(dir.file("preview.json")).records().empty());
    ASSERT_EQ(events.named("log").size(), 2u);
    EXPECT_NE(events.named("log")[0].fields.at("text").asString().find("Invalid encoding in string."), std::string::npos);
}

TEST(ContentPackTest, CatalogueEntriesReadMissingOrMistypedMembersAsMissing)
{
    test::TempDir dir;
    test::writeFile(dir.file("c.json"), R"([{"CatID":[{"title":"Glow_Face","asanas":[
        {"userId":1,"title":"Morning_Flow","asanastitle":[{"title":"Tree_Pose","userId":2},{"title":5}]},
        {"title":"No_Kind"},{"userId":"2","title":"Text_Kind"},{"userId":2,"title":"Cobra\u0000Pose"}]}]},
        {"other":1}])");
    auto catalogue = ContentPack::readCatalogue(dir.file("c.json"));
    // The second element has no CatID but keeps its place, with no records.
    ASSERT_EQ(catalogue.size(), 2u);
    ASSERT_EQ(catalogue[0].records.size(), 1u);
    const auto& entries = catalogue[0].records[0].entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].userId, 1);
    EXPECT_EQ(entries[0].memberTitles, (std::vector<std::string> { "Tree_Pose", "" }));
    EXPECT_EQ(entries[1].userId, 0);
    // The text "2" is not converted to a number; it counts as missing, like the absent member in
    // the entry before.
    EXPECT_EQ(entries[2].userId, 0);
    EXPECT_EQ(entries[3].title, "Cobra"); // text ends at its first zero byte
    EXPECT_TRUE(catalogue[1].records.empty());
}

TEST(ContentPackTest, ThePreviewListReadsEveryRecordAsAMemberLookupWould)
{
    struct Case {
        // Rows with a zero byte give their length, since a plain literal would end there. In the
        // 17-byte row the list takes 15 bytes, and the zero after it hides the stray bracket; in
        // the 16-byte row the zero stands inside a string and the whole text is refused.
        std::string json;
        // One title for each element of the list, blank when the element is a number, a text, null
        // or a nested list. Empty when the document is refused.
        std::vector<std::string> titles;
        // Numbers that are not whole or do not fit a signed 32-bit int read as 0: 2147483647 is
        // kept, 2147483648 gives 0, and 4294967295 gives 0 instead of wrapping to -1.
        std::vector<int> frames;
        // Elements that are not text keep their place as empty strings, so "p", 3, ["q"], an
        // object and "r" give five entries.
        std::vector<std::string> firstBody; // read with bodies; skipped, it is always empty
    };
    const std::vector<Case> cases = {
        { R"([{"title":"A","title":"B","frames":3,"frames":5}])", { "A" }, { 3 }, {} },
        { R"([{"title":7,"title":"B","frames":"4","frames":2}])", { "" }, { 0 }, {} },
        { R"([{"frames":4294967295},{"frames":-3},{"frames":2147483647},{"frames":2147483648},{"frames":1.5},{"frames":-9000000000}])",
          { "", "", "", "", "", "" }, { 0, -3, 2147483647, 0, 0, 0 }, {} },
        { R"([1,"x",null,[{"title":"Z","frames":1}],{"title":"A"}])", { "", "", "", "", "A" }, { 0, 0, 0, 0, 0 }, {} },
        { R"([{"inner":{"title":"X","frames":9,"body":["no"]},"title":"A"}])", { "A" }, { 0 }, {} },
        { R"([{"body":["p",3,["q"],{"title":"y"},"r"],"body":["s"],"title":"A"}])", { "A" }, { 0 }, { "p", "", "", "", "r" } },
        { R"([{"body":"p","body":["s"]}])", { "" }, { 0 }, {} },
        { R"([{"title\u0000x":"N","title":"Co\u0000bra"}])", { "Co" }, { 0 }, {} },
        { R"([{"title":"A"},])", {}, {}, {} },
        { R"("A")", {}, {}, {} },
        { R"([])", {}, {}, {} },
        // A byte-order mark is passed over, and so is each of its bytes on its own; a zero byte
        // ends the text.
        { "\xEF\xBB\xBF[{\"title\":\"A\"}]", { "A" }, { 0 }, {} },
        { "\xBB[{\"title\":\"A\"}]", { "A" }, { 0 }, {} },
        { "\xEF[{\"title\":\"A\"}]\xBF", {}, {}, {} },
        { std::string("[{\"title\":\"A\"}]\0[", 17), { "A" }, { 0 }, {} },
        { std::string("[{\"title\":\"A\0\"}]", 16), {}, {}, {} },
        { R"([{"title":"A\u00e9\n\"q\"","frames":1}])", { "A\xC3\xA9\n\"q\"" }, { 1 }, {} },
        // Long strings and runs of white space, with what ends a string (a quote, an escape, a
        // control character, the end of the text) early and late.
        { "[{\"title\":\"" + std::string(37, 'a') + "\\\"b" + std::string(16, 'c') + "\\u00e9" + std::string(15, 'd') + "\"}]",
          { std::string(37, 'a') + "\"b" + std::string(16, 'c') + "\xC3\xA9" + std::string(15, 'd') }, { 0 }, {} },
        { "[" + std::string(40, ' ') + "{\n\t\r" + std::string(33, ' ') + "\"title\"" + std::string(17, '\n') + ":\"" + std::string(31, 'e')
              + "\"" + std::string(48, '\t') + "}" + std::string(16, ' ') + "]" + std::string(47, ' '),
          { std::string(31, 'e') }, { 0 }, {} },
        { "[{\"title\":\"" + std::string(40, 'a') + "\tb\"}]", {}, {}, {} },
        { "[{\"title\":\"" + std::string(45, 'a'), {}, {}, {} },
        { "[{\"title\":\"A\"}," + std::string(45, ' '), {}, {}, {} },
    };
    test::TempDir dir;
    for (const auto& row : cases) {
        test::writeFile(dir.file("p.json"), row.json);
        // Skipping bodies must not alter titles, frames or the decision to refuse a document, so
        // both modes are held to the same row.
        for (auto bodies : { ContentPack::PreviewList::Bodies::Read, ContentPack::PreviewList::Bodies::Skip }) {
            auto list = ContentPack::PreviewList::read(dir.file("p.json"), bodies);
            std::vector<std::string> titles;
            std::vector<int> frames;
            for (const auto& record : list.records()) {
                titles.push_back(record.title);
                frames.push_back(record.frames);
            }
            // A fault late in the text also discards the records before it: a good first record
            // followed by a trailing comma leaves none.
            EXPECT_EQ(titles, row.titles) << row.json;
            EXPECT_EQ(frames, row.frames) << row.json;
            // Refused and empty documents have no first record to look at.
            if (!list.records().empty()) {
                bool read = bodies == ContentPack::PreviewList::Bodies::Read;
                EXPECT_EQ(list.records()[0].body, read ? row.firstBody : std::vector<std::string>()) << row.json;
            }
        }
    }
}

TEST(ContentPackTest, ThePreviewListIsIndexedByTitleInFileOrder)
{
    test::TempDir dir;
    test::writeFile(dir.file("p.json"), R"([{"title":"A","frames":4,"body":["one","two"]},{"title":"B"},{"title":"A","frames":2}])");
    auto list = ContentPack::PreviewList::read(dir.file("p.json"));
    ASSERT_EQ(list.records().size(), 3u);
    // Copies the returned range into a vector, so that the positions and their order can be
    // compared at once.
    auto positions = [](const ContentPack::PreviewList& list, const std::string& title) {
        auto found = list.positionsOf(title);
        return std::vector<std::size_t>(found.begin(), found.end());
    };
    EXPECT_EQ(positions(list, "A"), (std::vector<std::size_t> { 0, 2 }));
    EXPECT_EQ(list.records()[1].frames, 0);
    EXPECT_EQ(list.records()[0].body.size(), 2u);
    EXPECT_TRUE(list.positionsOf("C").empty());
    // An empty title is looked up like another one and finds nothing here, because all three
    // records have a title.
    EXPECT_TRUE(list.positionsOf("").empty());

    // Titles repeated out of order, short and long (held inside the record or outside it), looked
    // up in a list that was moved after it was read.
    const std::string longTitle = "Adho_Mukha_Svanasana_With_Blocks";
    test::writeFile(dir.file("r.json"), R"([{"title":"A"},{"title":")" + longTitle + R"("},{"title":"A"},{},{"title":")" + longTitle
                                           + R"("},{"title":"A"},{"title":""}])");
    ContentPack::PreviewList read = ContentPack::PreviewList::read(dir.file("r.json"));
    // Moving a list can change where short titles are stored, so an index that referred to their
    // old addresses would fail here; the lookups below go to the new list only.
    ContentPack::PreviewList moved(std::move(read));
    EXPECT_EQ(positions(moved, "A"), (std::vector<std::size_t> { 0, 2, 5 }));
    EXPECT_EQ(positions(moved, longTitle), (std::vector<std::size_t> { 1, 4 }));
    // Record 3 has no title and record 6 has an empty one. Both are found under the empty title.
    EXPECT_EQ(positions(moved, ""), (std::vector<std::size_t> { 3, 6 }));
    // The beginning of a title is not a match; the whole text has to be equal.
    EXPECT_TRUE(moved.positionsOf("Adho_Mukha").empty());
    test::writeFile(dir.file("o.json"), R"({"title":"A"})");
    EXPECT_TRUE(ContentPack::PreviewList::read(dir.file("o.json")).records().empty());
}

TEST(ContentPackTest, ASharedPreviewListIsReadAgainWhenItsFileChanged)
{
    test::TempDir dir;
    const std::string path = dir.file("preview.json"), other = dir.file("other.json");
    // Dereferences without a null check: even for a removed file the shared read has to return a
    // list, one with no records.
    auto titleOf = [](const std::shared_ptr<const ContentPack::PreviewList>& list) {
        return list->records().empty() ? std::string("(none)") : list->records()[0].title;
    };
    auto read = [&](const std::string& from) { return ContentPack::PreviewList::readShared(from, ContentPack::PreviewList::Bodies::Skip); };
    test::writeFile(path, R"([{"title":"A","frames":4}])");
    auto first = read(path);
    EXPECT_EQ(titleOf(first), "A");
    // Compares the pointers, not the contents.
    EXPECT_EQ(read(path), first); // the same bytes: the same list, not parsed again

    // Each change gives a new list: bytes of the same length, another length, no file, another
    // file, and back to the bytes of a list read before.
    const struct {
        // The rows build on each other. The first keeps the length of the text, so a check of the
        // size alone would miss it, and "back" follows the removal, so its list is compared with
        // the empty one.
        const char* name;
        std::string from;
        std::string text; // "missing": the file is removed
        std::string title;
    } changes[] = {
        { "one byte changed", path, R"([{"title":"B","frames":4}])", "B" },
        { "one byte more", path, R"([{"title":"BB","frames":4}])", "BB" },
        { "removed", path, "missing", "(none)" },
        { "back", path, R"([{"title":"A","frames":4}])", "A" },
        { "another file", other, R"([{"title":"C"}])", "C" },
    };
    // Holding the previous list keeps it alive. A new list can then not be given the same address,
    // which would make the inequality below fail by chance.
    auto last = first;
    for (const auto& change : changes) {
        if (change.text == "missing")
            FileUtils::shared().removeFile(change.from);
        else
            test::writeFile(change.from, change.text);
        auto list = read(change.from);
        EXPECT_NE(list, last) << change.name;
        EXPECT_EQ(titleOf(list), change.title) << change.name;
        // Each new state is kept in its turn, the absence of the file included: a second read
        // without a change returns the same list.
        EXPECT_EQ(read(change.from), list) << change.name;
        last = list;
    }
}

}
