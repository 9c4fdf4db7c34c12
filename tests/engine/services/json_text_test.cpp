#include "engine/services/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace raro;

namespace {

std::string nestedArrays(int depth, const std::string& inside)
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

Variant parsed(const std::string& text)
{
    Variant value;
    std::string error;
    EXPECT_TRUE(parseJsonText(text, value, error)) << text << ": " << error;
    return value;
}

TEST(JsonTextTest, ReadsEveryKindByTheDocumentedRules)
{
    struct Case {
        const char* text;
        Variant expected;
    };
    const Case cases[] = {
        { "null", Variant() },
        { "true", Variant(true) },
        { "false", Variant(false) },
        { "0", Variant(0) },
        { "-0", Variant(0) },
        { "2147483647", Variant(2147483647) },
        { "-2147483648", Variant(std::numeric_limits<int>::min()) },
        { "2147483648", Variant(2147483648.0) },
        { "-2147483649", Variant(-2147483649.0) },
        { "4294967296", Variant(4294967296.0) },
        { "18446744073709551615", Variant(18446744073709551615.0) },
        { "1.5", Variant(1.5) },
        { "1e2", Variant(100.0) },
        { "-0.0", Variant(-0.0) },
        { R"("a\"b\\c\/\u00e9\ud83d\ude00\n")", Variant(std::string("a\"b\\c/\xc3\xa9\xf0\x9f\x98\x80\n")) },
        { R"("a\u0000b")", Variant(std::string("a\0b", 3)) },
        { "[]", Variant(VariantVector {}) },
        { "{}", Variant(VariantMap {}) },
        { R"([1,"x",[null],{"k":false}])", Variant(VariantVector { 1, "x", VariantVector { Variant() }, VariantMap { { "k", false } } }) },
        // The first of two equal names wins; names that differ in case are different names.
        { R"({"k":1,"K":2,"k":3,"n":{"m":[4],"m":5}})", Variant(VariantMap { { "k", 1 }, { "K", 2 }, { "n", VariantMap { { "m", VariantVector { 4 } } } } }) },
    };
    for (const auto& row : cases) {
        Variant value = parsed(row.text);
        EXPECT_EQ(value, row.expected) << row.text;
        if (row.expected.getType() == Variant::Type::Double) {
            EXPECT_EQ(std::signbit(value.asDouble()), std::signbit(row.expected.asDouble())) << row.text;
        }
    }
}

TEST(JsonTextTest, ObjectMembersKeepTheirOrderAndTheirDuplicates)
{
    JsonMembers members;
    bool isObject = false;
    std::string error;
    ASSERT_TRUE(parseJsonObjectMembers(R"({"b":1,"a":{"x":1,"x":2},"B":"t","b":[true,null]})", members, isObject, error)) << error;
    EXPECT_TRUE(isObject);
    const JsonMembers expected = {
        { "b", 1 },
        { "a", VariantMap { { "x", 1 } } },
        { "B", "t" },
        { "b", VariantVector { true, Variant() } },
    };
    EXPECT_EQ(members, expected);

    for (const char* other : { "[1]", "\"text\"", "7", "null" }) {
        members = { { "stale", 1 } };
        EXPECT_TRUE(parseJsonObjectMembers(other, members, isObject, error)) << other;
        EXPECT_FALSE(isObject) << other;
        EXPECT_TRUE(members.empty()) << other;
    }
}

TEST(JsonTextTest, MalformedTextIsRefusedWithTheReasonAndItsOffset)
{
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        { "", "The document is empty. at offset 0" },
        { R"({"a":1} x)", "The document root must not be followed by other values. at offset 8" },
        { "{'a':1}", "Missing a name for object member. at offset 1" },
        { R"({"a":1,})", "Missing a name for object member. at offset 7" },
        { "[1,2", "Missing a comma or ']' after an array element. at offset 4" },
        // A syntax error is reported as such even when the text nests too deeply before it.
        { nestedArrays(300, "1").substr(0, 599) + "}", "Missing a comma or ']' after an array element. at offset 599" },
    };
    for (const auto& row : cases) {
        Variant value;
        std::string error;
        EXPECT_FALSE(parseJsonText(row.text, value, error)) << row.text.substr(0, 40);
        EXPECT_EQ(error, row.error) << row.text.substr(0, 40);
        JsonMembers members;
        bool isObject = true;
        error.clear();
        EXPECT_FALSE(parseJsonObjectMembers(row.text, members, isObject, error)) << row.text.substr(0, 40);
        EXPECT_EQ(error, row.error) << row.text.substr(0, 40);
        EXPECT_FALSE(isObject);
    }
}

TEST(JsonTextTest, ValuesNestedUpToTheLimitAreReadAndDeeperOnesRefused)
{
    struct Case {
        std::string text;
        bool read;
    };
    // A value's depth is the number of arrays and objects around it.
    const Case cases[] = {
        { nestedArrays(256, "1"), true },
        { nestedArrays(257, ""), true },
        { nestedArrays(257, "1"), false },
        { nestedArrays(258, ""), false },
        { "{\"a\":" + nestedArrays(255, "{}") + "}", true },
        { "{\"a\":" + nestedArrays(256, "{}") + "}", false },
        { "{\"a\":" + nestedArrays(200000, "") + "}", false },
        { "[" + nestedArrays(300, "") + ",1]", false },
    };
    for (const auto& row : cases) {
        Variant value;
        std::string error;
        EXPECT_EQ(parseJsonText(row.text, value, error), row.read) << row.text.size() << " bytes: " << error;
        JsonMembers members;
        bool isObject = false;
        EXPECT_EQ(parseJsonObjectMembers(row.text, members, isObject, error), row.read) << row.text.size() << " bytes";
        if (!row.read) {
            EXPECT_EQ(error, "nested deeper than 256 levels");
            EXPECT_TRUE(members.empty());
        }
    }
    Variant deepest = parsed(nestedArrays(256, "1"));
    for (int level = 0; level < 256; ++level) {
        ASSERT_EQ(deepest.vectorRef().size(), 1u) << level;
        deepest = Variant(deepest.vectorRef()[0]);
    }
    EXPECT_EQ(deepest, Variant(1));
}

TEST(JsonTextTest, WritesMapsInNameOrderAndAddsOneMemberWithoutTheCaller)
{
    const VariantMap map {
        { "z", VariantVector { 1, 2.5, "q\"\\\n", Variant(), false } },
        { "b", VariantMap { { "y", 1 }, { "x", std::numeric_limits<double>::quiet_NaN() } } },
        { "ndk", "old" },
    };
    const std::string rest = R"("z":[1,2.5,"q\"\\\n",null,false])";
    EXPECT_EQ(toJsonText(map), R"({"b":{"x":null,"y":1},"ndk":"old",)" + rest + "}");

    struct Case {
        const char* name;
        Variant value;
        std::string expected;
    };
    const Case cases[] = {
        { "ndk", "new", R"({"b":{"x":null,"y":1},"ndk":"new",)" + rest + "}" },
        { "a", 7, R"({"a":7,"b":{"x":null,"y":1},"ndk":"old",)" + rest + "}" },
        { "zz", VariantMap { { "k", "v" } }, R"({"b":{"x":null,"y":1},"ndk":"old",)" + rest + R"(,"zz":{"k":"v"}})" },
        { "b", Variant(), R"({"b":null,"ndk":"old",)" + rest + "}" },
    };
    for (const auto& row : cases) {
        std::string text = "prefix:";
        appendJsonTextWith(text, map, row.name, row.value);
        EXPECT_EQ(text, "prefix:" + row.expected) << row.name;
        VariantMap copy = map;
        copy[row.name] = row.value;
        EXPECT_EQ(text, "prefix:" + toJsonText(copy)) << row.name;
    }
    std::string text = "[";
    appendJsonText(text, "\xc3\xa9\t");
    EXPECT_EQ(text, "[\"\xc3\xa9\\t\"");
    text.clear();
    appendJsonTextWith(text, {}, "only", 1);
    EXPECT_EQ(text, R"({"only":1})");
}

}
