/*
 * Sends maps through propertyListXml and back through PropertyList::parse, and compares the result
 * with what went in as Variants, so a fault on either side shows. One test goes further and loads
 * a written sheet through the shared SpriteFrameCache. The last test compares the written bytes
 * themselves, which a round trip cannot judge.
 */
#include "tools/pack/plist_writer.h"

#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/property_list.h"
#include "tests/support/test_world.h"
#include "tools/pack/art.h"
#include "tools/pack/sheet_writer.h"

#include <gtest/gtest.h>

namespace raro::pack {
namespace {

Variant readBack(const std::string& xml)
{
    Result<Variant> value = PropertyList::parse(xml);
    EXPECT_TRUE(value) << xml << ": " << value.error();
    // A failed parse is recorded above and yields an empty Variant, so the caller still reaches
    // its own comparison. ASSERT_TRUE would not compile here, as it returns from a void function.
    return value ? std::move(*value) : Variant();
}

TEST(PropertyListWriter, KeysAndTextsThatNeedEscapingReadBackUnchanged)
{
    const std::string awkward = "Tom & Jerry <1> \"quoted\" 'single'";
    VariantMap top { { awkward, awkward }, { "plain", VariantVector { Variant(awkward) } } };
    Variant back = readBack(propertyListXml(top));
    EXPECT_EQ(back, Variant(top));
}

TEST(PropertyListWriter, ASheetWhoseFrameNameNeedsEscapingLoadsEveryFrame)
{
    test::TempDir dir;
    writeSpriteSheet(dir.path(), "odd.plist", { { "Rock & Roll/1.png", drawBlank(10, 10, 1) }, { "<b>.png", drawBlank(8, 6, 1) } });
    ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(dir.file("odd.plist")));
    EXPECT_NE(SpriteFrameCache::shared().getSpriteFrameByName("Rock & Roll/1.png"), nullptr);
    EXPECT_NE(SpriteFrameCache::shared().getSpriteFrameByName("<b>.png"), nullptr);
    // The cache is one for the whole process, so its frames would otherwise still be there for
    // later tests.
    SpriteFrameCache::destroyInstance();
}

TEST(PropertyListWriter, EveryKindReadsBackAsTheReaderGivesIt)
{
    struct Case {
        const char* name;
        Variant written;
        // Kept apart from the written value because the kind can change on the way: the float 0.5f
        // is expected back as the double 0.5. That number is exact in both, so no rounding enters
        // the comparison.
        Variant read;
    };
    const Case cases[] = {
        { "true", Variant(true), Variant(true) },
        { "false", Variant(false), Variant(false) },
        { "positive", Variant(42), Variant(42) },
        { "negative", Variant(-7), Variant(-7) },
        { "real", Variant(2.5), Variant(2.5) },
        { "float", Variant(0.5f), Variant(0.5) },
        { "empty text", Variant(""), Variant("") },
        { "nested", Variant(VariantVector { Variant(VariantMap { { "a", 1 } }), Variant(VariantVector {}) }),
          Variant(VariantVector { Variant(VariantMap { { "a", 1 } }), Variant(VariantVector {}) }) },
    };
    for (const auto& c : cases) {
        Variant back = readBack(propertyListXml(VariantMap { { "value", c.written } }));
        EXPECT_EQ(valueOf(back.mapRef(), "value"), c.read) << c.name;
    }
}

TEST(PropertyListWriter, TheSameMapAlwaysGivesTheSameBytes)
{
    VariantMap one, other;
    const char* keys[] = { "zeta", "alpha", "mid", "Beta", "_x" };
    for (const char* key : keys)
        one[key] = key;
    // The same five pairs go in backwards, so equal bytes show that the order of insertion leaves
    // no trace.
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        other[*it] = *it;
    std::string xml = propertyListXml(one);
    EXPECT_EQ(xml, propertyListXml(other));
    // Keys come in byte order, with 'B' before '_' before 'a'. An order that ignored case would
    // put alpha ahead of Beta and fail here.
    EXPECT_LT(xml.find("<key>Beta</key>"), xml.find("<key>_x</key>"));
    EXPECT_LT(xml.find("<key>_x</key>"), xml.find("<key>alpha</key>"));
}

}
}
