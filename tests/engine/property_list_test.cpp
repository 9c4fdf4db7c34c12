/*
 * Checks that property lists become the same map whether they arrive as XML or binary, and that
 * unusable input gives an empty result. One XML sample is read directly, then converted with
 * libplist and read again, and one helper judges both maps. The failure cases count log lines as
 * well as looking at the map.
 */
#include "engine/services/property_list.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

using namespace raro;

namespace {

// The values cover the conversions that can go wrong: a negative integer, one beyond 32 bits
// (5000000000 is more than 4294967295), a real, both booleans, and an array and a dictionary
// inside the outer one.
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

void expectSample(const VariantMap& map)
{
    EXPECT_EQ(map.at("Version").asString(), "1.2");
    EXPECT_EQ(map.at("count"), Variant(-3));
    // Compared as a double, which holds 5000000000 exactly; a 32-bit integer would have wrapped.
    EXPECT_DOUBLE_EQ(map.at("big").asDouble(), 5000000000.0);
    EXPECT_EQ(map.at("ratio"), Variant(0.5));
    EXPECT_EQ(map.at("on"), Variant(true));
    // ASSERT leaves this helper on a wrong size, so index 1 below is not read past the end.
    ASSERT_EQ(map.at("list").asVector().size(), 2u);
    EXPECT_EQ(map.at("list").asVector()[1], Variant(2));
    EXPECT_EQ(map.at("nested").asMap().at("x"), Variant(false));
}

TEST(PropertyListTest, ReadsXmlAndBinaryListsAlike)
{
    test::TempDir dir;
    test::writeFile(dir.file("sample.plist"), kXml);
    expectSample(PropertyList::readMapFromFile(dir.file("sample.plist")));

    plist_t root = nullptr;
    plist_from_xml(kXml, static_cast<uint32_t>(std::string(kXml).size()), &root);
    ASSERT_NE(root, nullptr);
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    // Binary lists contain zero bytes, so the length is passed along; building the string from the
    // pointer alone would cut it at the first one.
    test::writeFile(dir.file("sample.bplist"), std::string(binary, length));
    // libplist allocated this buffer separately from the tree, so it stays valid after plist_free
    // and has to be released here.
    std::free(binary);
    expectSample(PropertyList::readMapFromFile(dir.file("sample.bplist")));
}

TEST(PropertyListTest, MissingMalformedOrNonDictionaryListsGiveAnEmptyMapAndOneLine)
{
    test::TempDir dir;
    test::writeFile(dir.file("broken.plist"), "<plist><dict><key>a</key>");
    test::writeFile(dir.file("array.plist"), "<plist version=\"1.0\"><array><string>a</string></array></plist>");
    test::writeFile(dir.file("empty.plist"), "");
    // Four ways to fail: no file, XML cut short, a well-formed list whose root is an array, and no
    // bytes at all. The recorder is made anew for each name, so each must log exactly one line.
    for (const char* name : { "missing.plist", "broken.plist", "array.plist", "empty.plist" }) {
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
    // Without this check a lost fixture would be parsed as empty input and the test could pass
    // without meeting the NUL.
    ASSERT_FALSE(bytes.empty());
    bool ok = false;
    Variant fromFuzzer = PropertyList::parse(bytes, ok);
    EXPECT_EQ(ok, !fromFuzzer.isNull()); // read or refused, never the end of the process
}

}
