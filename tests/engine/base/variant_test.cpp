/*
 * Pins down how a Variant converts between kinds, when it hands out a container, and how copies
 * and equality behave. One table runs the scalar conversions for each kind; two further tests
 * cover maps and vectors, including nested ones.
 */
#include "engine/base/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using raro::Variant;
using raro::VariantMap;
using raro::VariantVector;

namespace {

// One row holds a value and the result expected from each of its four conversions.
struct Conversion {
    Variant value;
    bool asBool;
    int asInt;
    double asDouble;
    std::string asString;
};

TEST(VariantTest, ConvertsEveryKindByTheDocumentedRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Doubles are cut toward zero, so -3.9 gives -3, and numbers beyond int stop at its maximum.
    // Text is read from its leading number: "12abc" gives 12 and "abc" gives 0. As a bool, text is
    // true unless it is empty, "0" or "false" in some letter case, so "abc" is true although its
    // number is 0. Containers convert to false, zero and empty text.
    const Conversion table[] = {
        { Variant(), false, 0, 0.0, "" },
        { Variant(true), true, 1, 1.0, "true" },
        { Variant(false), false, 0, 0.0, "false" },
        { Variant(42), true, 42, 42.0, "42" },
        { Variant(-7), true, -7, -7.0, "-7" },
        { Variant(2.5f), true, 2, 2.5, "2.5" },
        { Variant(-3.9), true, -3, -3.9, "-3.9" },
        { Variant(0.1), true, 0, 0.1, "0.1" },
        { Variant(3.0), true, 3, 3.0, "3" },
        { Variant(1e12), true, std::numeric_limits<int>::max(), 1e12, "1e+12" },
        { Variant(nan), true, 0, 0.0, "nan" },
        { Variant("12abc"), true, 12, 12.0, "12abc" },
        { Variant("  -5"), true, -5, -5.0, "  -5" },
        { Variant("3.9"), true, 3, 3.9, "3.9" },
        { Variant("abc"), true, 0, 0.0, "abc" },
        { Variant(""), false, 0, 0.0, "" },
        { Variant("0"), false, 0, 0.0, "0" },
        { Variant("FALSE"), false, 0, 0.0, "FALSE" },
        { Variant("99999999999"), true, std::numeric_limits<int>::max(), 99999999999.0, "99999999999" },
        { Variant(VariantVector { Variant(1) }), false, 0, 0.0, "" },
        { Variant(VariantMap { { "a", Variant(1) } }), false, 0, 0.0, "" },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(Variant::typeName(row.value.getType())) + " " + row.asString);
        EXPECT_EQ(row.value.asBool(), row.asBool);
        EXPECT_EQ(row.value.asInt(), row.asInt);
        // NaN is unequal even to itself, so its double column cannot be compared; the row ends
        // here after its bool and int checks.
        if (row.value.getType() == Variant::Type::Double && std::isnan(row.value.asDouble()))
            continue;
        EXPECT_DOUBLE_EQ(row.value.asDouble(), row.asDouble);
        EXPECT_EQ(row.value.asString(), row.asString);
    }
}

TEST(VariantTest, ContainersComeBackOnlyFromTheirOwnKind)
{
    Variant map(VariantMap { { "k", Variant("v") } });
    Variant vector(VariantVector { Variant(1), Variant("two") });
    EXPECT_EQ(map.asMap().at("k").asString(), "v");
    // Asking for the wrong kind gives an empty container, so callers need no type check before
    // they loop over it.
    EXPECT_TRUE(map.asVector().empty());
    EXPECT_EQ(vector.asVector().size(), 2u);
    EXPECT_TRUE(vector.asMap().empty());
    EXPECT_TRUE(Variant("text").asMap().empty());
    EXPECT_TRUE(Variant().asVector().empty());
}

TEST(VariantTest, CopiesAreDeepAndCompareByValue)
{
    Variant original(VariantMap { { "list", Variant(VariantVector { Variant(1) }) } });
    Variant copy = original;
    EXPECT_EQ(copy, original);
    // The change is made on a separate map and then assigned to the copy. The original still holds
    // 1 inside its nested list, so the two share no storage that a change could reach.
    VariantMap changed = copy.asMap();
    changed["list"] = Variant(VariantVector { Variant(2) });
    copy = Variant(changed);
    EXPECT_NE(copy, original);
    EXPECT_EQ(original.asMap().at("list").asVector().at(0).asInt(), 1);
    // Equality looks at the kind as well as the number: an int 1 and a double 1.0 differ although
    // both convert to 1.
    EXPECT_NE(Variant(1), Variant(1.0));
}

}
