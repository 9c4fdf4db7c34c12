/*
 * Checks that property lists in XML and binary form are read into the same map, and that unusable
 * ones are refused without ending the process. Most tests write a list to a temporary folder and
 * read it back through readMapFromFile, which reports failure as an empty map plus one log line.
 * PropertyList::parse is used directly where the reason for a refusal is wanted as a value.
 */
#include "engine/services/property_list.h"

#include "tests/support/deep_inputs.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

using namespace raro;

namespace {

const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>Version</key><string>1.2</string>
  <key>count</key><integer>-3</integer>
  <key>big</key><integer>5000000000</integer>
  <key>ratio</key><real>0.5</real>
  <key>on</key><true/>
  <key>list</key><array><string>a</string><integer>2</integer></array>
  <key>nested</key><dict><key>x</key><false/></dict>
</dict></plist>)";

// Shared by the XML and binary readings, so both must give the same values and kinds.
void expectSample(const VariantMap& map)
{
    EXPECT_EQ(map.at("Version").asString(), "1.2");
    EXPECT_EQ(map.at("count"), Variant(-3));
    // 5000000000 does not fit in 32 bits, so it is compared as a double, which holds it exactly.
    EXPECT_DOUBLE_EQ(map.at("big").asDouble(), 5000000000.0);
    EXPECT_EQ(map.at("ratio"), Variant(0.5));
    EXPECT_EQ(map.at("on"), Variant(true));
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the next line from
    // indexing a list that is too short.
    ASSERT_EQ(map.at("list").asVector().size(), 2u);
    EXPECT_EQ(map.at("list").asVector()[1], Variant(2));
    EXPECT_EQ(map.at("nested").asMap().at("x"), Variant(false));
}

TEST(PropertyListTest, ReadsXmlAndBinaryListsAlike)
{
    test::TempDir dir;
    test::writeFile(dir.file("sample.plist"), kXml);
    expectSample(PropertyList::readMapFromFile(dir.file("sample.plist")));

    // The binary list is converted from the same XML by libplist, so any difference comes from the
    // reading and not from the sample.
    plist_t root = nullptr;
    plist_from_xml(kXml, static_cast<uint32_t>(std::string(kXml).size()), &root);
    ASSERT_NE(root, nullptr);
    char* binary = nullptr;
    uint32_t length = 0;
    // libplist allocates the buffer and the caller must free it. It does not depend on the tree,
    // which can be freed right away.
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    // Binary lists contain NUL bytes, so the string is built with its length.
    test::writeFile(dir.file("sample.bplist"), std::string(binary, length));
    std::free(binary);
    expectSample(PropertyList::readMapFromFile(dir.file("sample.bplist")));
}

TEST(PropertyListTest, MissingMalformedOrNonDictionaryListsGiveAnEmptyMapAndOneLine)
{
    test::TempDir dir;
    test::writeFile(dir.file("broken.plist"), "<plist><dict><key>a</key>");
    // This one is well formed, but its root is an array and cannot become a map.
    test::writeFile(dir.file("array.plist"), "<plist version=\"1.0\"><array><string>a</string></array></plist>");
    test::writeFile(dir.file("empty.plist"), "");
    for (const char* name : { "missing.plist", "broken.plist", "array.plist", "empty.plist" }) {
        // A new recorder for each file keeps the count of log lines per file.
        test::EventRecorder events;
        EXPECT_TRUE(PropertyList::readMapFromFile(dir.file(name)).empty()) << name;
        EXPECT_EQ(events.named("log").size(), 1u) << name;
    }
}

}

namespace {

// Found by fuzzing: a string holding a NUL made libplist's copying accessor assert.
TEST(PropertyListTest, AStringWithANulInsideIsReadNotFatal)
{
    std::string bytes = test::readFile(std::string(RARO_SOURCE_DIR) + "/tests/fixtures/fuzz/plist-string-with-nul.bin");
    // An empty fixture would let the test pass without a string holding a NUL ever being read.
    ASSERT_FALSE(bytes.empty());
    const Result<Variant> fromFuzzer = PropertyList::parse(bytes);
    // Read or refused with a reason, never the end of the process.
    if (fromFuzzer)
        EXPECT_FALSE(fromFuzzer->isNull());
    else
        EXPECT_FALSE(fromFuzzer.error().empty());
}

// A list is refused before libplist (which recurses) sees it when its arrays and dictionaries nest
// deeper than 256; the check follows the reader's own reading of tags, comments and references.
TEST(PropertyListTest, NestingDeeperThanTheLimitIsRefusedWithOneLine)
{
    std::string selfHolding = test::deepBinaryPropertyList(1);
    // The one array (object 2) refers to itself instead of being empty: 0xA0 -> 0xA1, 2.
    std::size_t array = selfHolding.find('\xA0');
    // The length is given because the reference contains NUL bytes. The marker now counts one
    // element, followed by a four-byte reference to object 2.
    selfHolding.replace(array, 1, std::string("\xA1\x00\x00\x00\x02", 5));
    // Header 8, dictionary 9, key 8 and array 5 bytes put the table at 30, where it was 26. The
    // array is the last object, so the offsets of the objects themselves still hold.
    std::size_t tableAt = 8 + 9 + 8 + 5; // the table moved by the four bytes inserted
    // The trailer ends with the table's offset as eight big-endian bytes; seven zeros and one byte
    // are enough for 30.
    selfHolding.replace(selfHolding.size() - 8, 8, std::string("\x00\x00\x00\x00\x00\x00\x00", 7) + char(tableAt));
    // The root dictionary counts as a level: 255 arrays inside it make 256 and are read, 256 make
    // 257 and are refused. The array that holds itself has no finite depth and is refused as
    // unreadable, while nesting inside a comment does not count.
    struct Case {
        const char* what;
        std::string bytes;
        const char* line; // "" when the list reads
    } cases[] = {
        { "XML at the limit", test::deepXmlPropertyList(255), "" },
        { "XML one past it", test::deepXmlPropertyList(256), "is nested deeper than 256 levels" },
        { "XML 200,000 deep", test::deepXmlPropertyList(200000), "is nested deeper than 256 levels" },
        { "binary at the limit", test::deepBinaryPropertyList(255), "" },
        { "binary one past it", test::deepBinaryPropertyList(256), "is nested deeper than 256 levels" },
        { "binary 100,000 deep", test::deepBinaryPropertyList(100000), "is nested deeper than 256 levels" },
        { "a binary array that holds itself", selfHolding, "is not a readable property list" },
        { "deep tags inside a comment", "<plist version=\"1.0\"><dict><!--" + std::string(3000, '<') + "array>" + test::deepXmlPropertyList(300)
                                            + "--><key>a</key><string>b</string></dict></plist>", "" },
        { "a quoted '>' inside a tag", "<plist version=\"1.0\"><dict x=\"/>\"><key>results</key>" + test::deepXmlPropertyList(255).substr(60),
          "is nested deeper than 256 levels" },
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        test::writeFile(dir.file("list.plist"), c.bytes);
        test::EventRecorder events;
        VariantMap map = PropertyList::readMapFromFile(dir.file("list.plist"));
        if (std::string(c.line).empty()) {
            EXPECT_FALSE(map.empty()) << c.what;
            EXPECT_TRUE(events.named("log").empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(map.empty()) << c.what;
        EXPECT_EQ(events.named("log").size(), 1u) << c.what;
        // Looping instead of taking the first line avoids an out-of-range access when the count
        // above is wrong, since that check does not stop the test.
        for (const auto& line : events.named("log"))
            EXPECT_NE(line.fields.at("text").asString().find(c.line), std::string::npos) << c.what << ": " << line.fields.at("text").asString();
    }
}

}
