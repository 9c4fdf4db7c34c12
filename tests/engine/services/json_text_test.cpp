/*
 * Pins down how JSON text is read and written. Texts go through parseJsonText, which yields a
 * Variant, and through JsonObjectMembers::read, which yields the root object's members in text
 * order; refused texts are fed to both, and their errors are checked against the same expectation.
 * Written text is checked against literal strings and against rapidjson's own Writer, driven over
 * the same Variant by writeWithRapidjson. The tests share helpers but no state, so they can run in
 * any order.
 */
#include "engine/services/json_text.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

using namespace raro;

namespace {

// Wraps the inside text in depth pairs of brackets: depth 2 around "1" gives [[1]]. An empty
// inside leaves the innermost array empty, so that array is then the deepest value.
std::string nestedArrays(int depth, const std::string& inside)
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

// Reads a text that is expected to be good. A refusal is recorded as a test failure with its
// reason, and a null Variant is returned so that the caller's remaining checks still run.
Variant parsed(const std::string& text)
{
    Result<Variant> value = parseJsonText(text);
    EXPECT_TRUE(value) << text << ": " << value.error();
    return value ? std::move(*value) : Variant();
}

// Whole numbers that fit an int become Int, and those outside become Double: 2147483647 stays an
// Int while 2147483648 does not. A fraction or exponent also gives a Double, so 1e2 is 100.0 and
// "-0" is the Int 0, but "-0.0" is a Double that keeps its sign.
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
        // Under == a double -0.0 equals 0.0, so the comparison above cannot notice a lost minus
        // sign; the sign bit is compared separately.
        if (row.expected.getType() == Variant::Type::Double) {
            EXPECT_EQ(std::signbit(value.asDouble()), std::signbit(row.expected.asDouble())) << row.text;
        }
    }
}

using Listed = std::vector<std::pair<std::string, Variant>>;

// Flattens the members into name and value pairs by index, which keeps order and repeated names
// visible; a map would hide both. Names are copied into strings of their own.
Listed listed(const JsonObjectMembers& members)
{
    Listed list;
    for (std::size_t at = 0; at < members.size(); ++at)
        list.emplace_back(std::string(members.name(at)), members.value(at));
    return list;
}

// At the top level both "b" members stay, in text order. Inside a member's value the map rule
// applies instead, so {"x":1,"x":2} comes out holding x as 1.
TEST(JsonTextTest, ObjectMembersKeepTheirOrderAndTheirDuplicates)
{
    const Result<JsonObjectMembers> read = JsonObjectMembers::read(R"({"b":1,"a":{"x":1,"x":2},"B":"t","b":[true,null]})");
    ASSERT_TRUE(read) << read.error();
    const JsonObjectMembers& members = *read;
    EXPECT_TRUE(members.isObject());
    const Listed expected = {
        { "b", 1 },
        { "a", VariantMap { { "x", 1 } } },
        { "B", "t" },
        { "b", VariantVector { true, Variant() } },
    };
    EXPECT_EQ(listed(members), expected);
    // Asking for the string of a member that is not one gives an empty optional: member 0 is the
    // number 1, member 2 is the text "t".
    EXPECT_FALSE(members.string(0));
    EXPECT_EQ(members.string(2), std::optional<std::string_view>("t"));

    // Well-formed text whose root is not an object is read without error but has no members, so a
    // caller must ask isObject() to tell it from an empty object. An object inside a root array
    // does not count.
    for (const char* other : { "[1]", "\"text\"", "7", "null", "[{\"a\":1}]" }) {
        const Result<JsonObjectMembers> notObject = JsonObjectMembers::read(other);
        ASSERT_TRUE(notObject) << other;
        EXPECT_FALSE(notObject->isObject()) << other;
        EXPECT_TRUE(notObject->empty()) << other;
    }
}

// Names and string values are unescaped where they stand in the kept text: each must come out
// whole, however its escapes shorten it.
TEST(JsonTextTest, ObjectMembersAreUnescapedInPlace)
{
    const std::string text = R"({"a\"b":"x\\y","\u00e9\ud83d\ude00":"\n\t\/","k":"a\u0000b","":"","long\u0041":")" + std::string(300, 'z')
        + R"(\r","n":12,"last":"end"})";
    const Result<JsonObjectMembers> read = JsonObjectMembers::read(text);
    ASSERT_TRUE(read) << read.error();
    const JsonObjectMembers& members = *read;
    const std::pair<std::string, std::string> expected[] = {
        { "a\"b", "x\\y" }, { "\xc3\xa9\xf0\x9f\x98\x80", "\n\t/" }, { "k", std::string("a\0b", 3) },
        { "", "" }, { "longA", std::string(300, 'z') + "\r" }, { "n", "" }, { "last", "end" },
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the position in
    // members.
    ASSERT_EQ(members.size(), std::size(expected));
    for (std::size_t at = 0; at < members.size(); ++at) {
        EXPECT_EQ(members.name(at), expected[at].first) << at;
        // The number member has no string form, so its empty second entry in the table is just a
        // filler and the value is compared with 12 instead.
        if (expected[at].first == "n") {
            EXPECT_FALSE(members.string(at));
            EXPECT_EQ(members.value(at), Variant(12));
            continue;
        }
        // Stops the test before the next line dereferences an empty optional.
        ASSERT_TRUE(members.string(at)) << at;
        EXPECT_EQ(*members.string(at), expected[at].second) << at;
        EXPECT_EQ(members.value(at), Variant(expected[at].second)) << at;
    }
}

// The object reader reads in place, the text reader from a copy: on every text, including byte
// order marks, NULs and broken strings, both accept or refuse it alike, with the same reason, and
// read the same values (the first of equal names for the text reader's map).
TEST(JsonTextTest, TheObjectReaderAgreesWithTheTextReader)
{
    // The two texts with a NUL are built with explicit lengths, as a plain literal would end at
    // the NUL: 9 bytes of object, the NUL and 8 of "trailing" make 18. The texts starting with
    // \xEF or \xBB\xBF carry just part of a byte order mark.
    const std::string texts[] = {
        R"({"a":"1","b":2,"c":-2.5,"d":true,"e":null,"f":[1,"x"],"g":{"h":"i"},"a":"2"})",
        "\xEF\xBB\xBF{\"bom\":\"yes\"}",
        "\xEF{\"part\":1}",
        "\xBB\xBF{\"part\":2}",
        "\xEF\xBB\xBF{\"a\":1} x",
        std::string("{\"a\":\"1\"}\0trailing", 18),
        std::string("{\"a\":\"1\0\"}", 10),
        "{\"a\":\"\xff\xfe\xc3\"}",
        R"({"a":"\ud800"})",
        R"({"a":"\u12"})",
        R"({"a":"\q"})",
        "{\"a\":\"tab\there\"}",
        R"({"a":"unterminated)",
        R"({"a")",
        R"({"a":1,})",
        "{\"a\":1}   \n\t ",
        "  {}",
        "[\"x\",{\"y\":\"z\"}]",
        "",
    };
    for (const std::string& text : texts) {
        const Result<Variant> value = parseJsonText(text);
        const Result<JsonObjectMembers> members = JsonObjectMembers::read(text);
        EXPECT_EQ(members.ok(), value.ok()) << text;
        // Compared for accepted texts too, so the two readers must also report the same error()
        // when there was none.
        EXPECT_EQ(members.error(), value.error()) << text;
        const bool isObject = members && members->isObject();
        EXPECT_EQ(isObject, value && value->getType() == Variant::Type::Map) << text;
        if (!isObject)
            continue;
        // emplace leaves an existing entry alone, so the earliest of equal names stays: "a" is "1"
        // in the first text although "2" follows. That turns the ordered list into what the text
        // reader's map should hold.
        VariantMap firsts;
        for (const auto& [name, member] : listed(*members))
            firsts.emplace(name, member);
        EXPECT_EQ(Variant(firsts), *value) << text;
    }
}

// Offsets count bytes from zero and point at the place where reading could not go on: in {"a":1,}
// the comma is at 6 and the unexpected brace at 7. For "[1,2" the offset is 4, the length of the
// text, since the end itself is the error.
TEST(JsonTextTest, MalformedTextIsRefusedWithTheReasonAndItsOffset)
{
    struct Case {
        std::string text;
        const char* error;
    };
    // In the last case, 599 characters are 300 opening brackets, the 1 and 298 closing ones. Two
    // arrays are therefore still open when the brace arrives at offset 599.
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
        const Result<Variant> value = parseJsonText(row.text);
        // Messages show the first 40 bytes, which keeps the long nested text from flooding the
        // output.
        EXPECT_FALSE(value) << row.text.substr(0, 40);
        EXPECT_EQ(value.error(), row.error) << row.text.substr(0, 40);
        const Result<JsonObjectMembers> members = JsonObjectMembers::read(row.text);
        EXPECT_FALSE(members) << row.text.substr(0, 40);
        EXPECT_EQ(members.error(), row.error) << row.text.substr(0, 40);
    }
}

// Java's modified UTF-8 for U+1F9D8 (a surrogate pair, three bytes each), overlong forms, stray
// and missing continuation bytes, and a code point past U+10FFFF are refused wherever they stand;
// the same character in four bytes is read as it is.
TEST(JsonTextTest, StringsAndNamesThatAreNotWellFormedUtf8AreRefused)
{
    const std::string emoji = "\xF0\x9F\xA7\x98";
    const char* malformed[] = { "\xED\xA0\xBE\xED\xB7\x98", "\xC0\xAF", "\x80", "a\xF0\x9F\xA7", "\xF4\x90\x80\x80", "\xE0\x80\xAF" };
    for (const char* bytes : malformed) {
        // Puts the bad bytes in a string value, in a member name, and in an array element that
        // follows a longer plain string, so a check that covers just one of these places would
        // fail.
        for (const std::string& text : { "{\"t\":\"title " + std::string(bytes) + "\"}", "{\"" + std::string(bytes) + "\":1}",
                                         "[\"a longer run of plain text first\", \"" + std::string(bytes) + "\"]" }) {
            const Result<Variant> value = parseJsonText(text);
            EXPECT_FALSE(value) << text;
            // With a start position of 0, rfind can match only at the beginning, so this is a
            // prefix test. The offset after the reason differs from text to text and is left
            // unchecked.
            EXPECT_EQ(value.error().rfind("Invalid encoding in string.", 0), 0u) << value.error();
            const Result<JsonObjectMembers> members = JsonObjectMembers::read(text);
            EXPECT_FALSE(members) << text;
            EXPECT_EQ(members.error().rfind("Invalid encoding in string.", 0), 0u) << members.error();
        }
    }
    EXPECT_EQ(parsed("{\"" + emoji + "\":\"pose " + emoji + "\"}"), Variant(VariantMap { { emoji, "pose " + emoji } }));
    EXPECT_EQ(parsed("\"\\ud83e\\uddd8\""), Variant(emoji)); // the escaped pair is the same character
}

// Empty arrays and objects count as values too: 257 empty-centred arrays pass because the
// innermost has 256 around it, while a 1 in the same 257 is one level too deep. An enclosing
// object adds a level like an array does.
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
    // The 200000-level text checks that very deep input ends in an ordinary refusal; recursion for
    // each level could exhaust the stack. In the last text a shallow 1 follows the deep array, and
    // the refusal must still stand.
    for (const auto& row : cases) {
        const Result<Variant> value = parseJsonText(row.text);
        EXPECT_EQ(value.ok(), row.read) << row.text.size() << " bytes: " << value.error();
        const Result<JsonObjectMembers> members = JsonObjectMembers::read(row.text);
        EXPECT_EQ(members.ok(), row.read) << row.text.size() << " bytes";
        if (!row.read) {
            EXPECT_EQ(value.error(), "nested deeper than 256 levels");
            EXPECT_EQ(members.error(), "nested deeper than 256 levels");
        }
    }
    // Acceptance alone would not show that the levels survived, so the value is unwrapped one
    // array at a time, 256 times, until the 1 is left.
    Variant deepest = parsed(nestedArrays(256, "1"));
    for (int level = 0; level < 256; ++level) {
        ASSERT_EQ(deepest.vectorRef().size(), 1u) << level;
        // The element lives inside the vector that this assignment replaces, so it is first copied
        // into a Variant of its own.
        deepest = Variant(deepest.vectorRef()[0]);
    }
    EXPECT_EQ(deepest, Variant(1));
}

// Name order holds at each level: the inner map given as y, x is written as x, y. NaN has no JSON
// form and becomes null. appendJsonTextWith writes the map as if one member had been set, leaving
// the map itself unchanged.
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
        const char* value;
        std::string expected;
    };
    // The added name replaces an existing member in its sorted place, goes before the first, goes
    // after the last, or replaces a whole nested map with an empty string. Each position needs its
    // commas placed differently.
    const Case cases[] = {
        { "ndk", "new", R"({"b":{"x":null,"y":1},"ndk":"new",)" + rest + "}" },
        { "a", "7", R"({"a":"7","b":{"x":null,"y":1},"ndk":"old",)" + rest + "}" },
        { "zz", "q\"\n", R"({"b":{"x":null,"y":1},"ndk":"old",)" + rest + R"(,"zz":"q\"\n"})" },
        { "b", "", R"({"b":"","ndk":"old",)" + rest + "}" },
    };
    for (const auto& row : cases) {
        // The text already there must survive, which shows that the function appends and does not
        // overwrite.
        std::string text = "prefix:";
        appendJsonTextWith(text, map, row.name, row.value);
        EXPECT_EQ(text, "prefix:" + row.expected) << row.name;
        // Checks the same result by the slower route: copy the map, set the member, and write the
        // copy.
        VariantMap copy = map;
        copy[row.name] = row.value;
        EXPECT_EQ(text, "prefix:" + toJsonText(copy)) << row.name;
    }
    std::string text = "[";
    appendJsonText(text, "\xc3\xa9\t");
    EXPECT_EQ(text, "[\"\xc3\xa9\\t\"");
    text = "[";
    appendJsonString(text, std::string("\xc3\xa9\t\0", 4));
    EXPECT_EQ(text, "[\"\xc3\xa9\\t\\u0000\"");
    text.clear();
    // With an empty map the added member stands alone, so no comma may appear on either side of
    // it.
    appendJsonTextWith(text, {}, "only", "1");
    EXPECT_EQ(text, R"({"only":"1"})");
}

// rapidjson's own Writer, keys in name order: what toJsonText has always written.
void writeWithRapidjson(rapidjson::Writer<rapidjson::StringBuffer>& writer, const Variant& value)
{
    // Calls itself for items and members, so the Writer sees one continuous run of calls and
    // places the commas and brackets itself.
    switch (value.getType()) {
    case Variant::Type::Null: writer.Null(); break;
    case Variant::Type::Bool: writer.Bool(value.asBool()); break;
    case Variant::Type::Int: writer.Int(value.asInt()); break;
    case Variant::Type::Float:
    case Variant::Type::Double:
        // By default rapidjson's Double refuses infinities and NaN and writes nothing, which would
        // leave a gap in the text; null is written in their place. Float values share this branch
        // and are written as doubles.
        if (std::isfinite(value.asDouble()))
            writer.Double(value.asDouble());
        else
            writer.Null();
        break;
    // The length is passed because strings may hold NUL bytes, at which a length taken from the
    // pointer alone would stop.
    case Variant::Type::String: writer.String(value.stringRef().data(), static_cast<rapidjson::SizeType>(value.stringRef().size())); break;
    case Variant::Type::Vector:
        writer.StartArray();
        for (const Variant& item : value.vectorRef())
            writeWithRapidjson(writer, item);
        writer.EndArray();
        break;
    case Variant::Type::Map: {
        // Sorts by name without copying the values: the pointers refer to items in the map being
        // written, which stays in place during the call. std::string compares by unsigned byte, so
        // "B" comes before "a".
        std::map<std::string, const Variant*> sorted;
        for (const auto& [name, item] : value.mapRef())
            sorted.emplace(name, &item);
        writer.StartObject();
        for (const auto& [name, item] : sorted) {
            writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
            writeWithRapidjson(writer, *item);
        }
        writer.EndObject();
        break;
    }
    }
}

// The text is byte for byte what rapidjson's Writer gives, for every byte in a string, names that
// need escaping, and numbers of every shape.
TEST(JsonTextTest, WritesWhatRapidjsonsWriterWrites)
{
    // This string is not well-formed UTF-8, so parseJsonText could not be used to check it by
    // reading it back; the comparison is between written texts.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte.push_back(static_cast<char>(byte));
    VariantVector values { Variant(), true, false, everyByte, std::string(1000, 'x') + "\"" + std::string(1000, 'y'), "", "\xf0\x9f\x98\x80\xc3" };
    // Places each byte at both ends of a four-byte string, so an escape is tried as the very first
    // and very last character. The 1000-character runs above put one in the middle of long plain
    // text.
    for (int byte = 0; byte < 256; ++byte)
        values.push_back(std::string(1, static_cast<char>(byte)) + "ab" + std::string(1, static_cast<char>(byte)));
    for (int number : { 0, 1, -1, 9, 10, 99999, -100000, 2147483647, std::numeric_limits<int>::min() })
        values.push_back(number);
    // Includes the smallest and largest positive doubles, numbers on both sides of 1e21, and two
    // that cannot be written as numbers and come out as null.
    for (double number : { 0.0, -0.0, 1.0, -2.5, 0.1, 1.0 / 3, 1e21, 1e22, 1e-7, 123456789012345678.0, 5e-324, 1.7976931348623157e308, 2147483648.0,
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        values.push_back(number);
    values.push_back(0.1f);
    values.push_back(VariantMap { { "\n\"key\\", VariantVector { 1, VariantMap {} } }, { "", VariantVector {} }, { "\x7f", "del" }, { "B", 1 }, { "a", 2 } });
    // Holds the same values as one array, compared after the loop, so that the separators between
    // values of different kinds are checked as well.
    const Variant whole(values);
    for (const Variant& value : values) {
        rapidjson::StringBuffer buffer;
        // Each value gets a fresh buffer and Writer, because a Writer produces one root value and
        // its buffer would keep the earlier text.
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writeWithRapidjson(writer, value);
        EXPECT_EQ(toJsonText(value), std::string(buffer.GetString(), buffer.GetSize()));
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writeWithRapidjson(writer, whole);
    EXPECT_EQ(toJsonText(whole), std::string(buffer.GetString(), buffer.GetSize()));
}

}
