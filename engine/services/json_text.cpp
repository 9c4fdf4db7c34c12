#include "engine/services/json_text.h"

#include "engine/base/nesting.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace raro {

namespace {

// Text is written as rapidjson's Writer writes it (the tests hold the two side by side), straight
// onto the caller's string: a run of bytes that needs no escape goes on in one append, where the
// Writer puts every byte on its own. Numbers are formatted by rapidjson's own routines.

// The escape that follows a backslash for each byte; 0 for a byte written as it is.
constexpr char kEscapes[256] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u', //
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', //
    0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\', 0,   0,   0, //
};

// True when one of the eight bytes is one that JSON text escapes: below 0x20, '"' or '\\'.
bool needsEscape(uint64_t bytes)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    auto hasZero = [](uint64_t word) { return (word - kOnes) & ~word & kHighBits; };
    return (((bytes - 0x20 * kOnes) & ~bytes & kHighBits) | hasZero(bytes ^ ('"' * kOnes)) | hasZero(bytes ^ ('\\' * kOnes))) != 0;
}

// True when the text has a byte that JSON text escapes, eight bytes a step; the last step may
// look again at a few bytes it has seen.
bool anyNeedsEscape(std::string_view string)
{
    if (string.size() < 8)
        return std::any_of(string.begin(), string.end(), [](char c) { return kEscapes[static_cast<unsigned char>(c)] != 0; });
    auto wordAt = [&](std::size_t at) {
        uint64_t bytes;
        std::memcpy(&bytes, string.data() + at, 8);
        return bytes;
    };
    for (std::size_t at = 0; at + 8 <= string.size(); at += 8) {
        if (needsEscape(wordAt(at)))
            return true;
    }
    return needsEscape(wordAt(string.size() - 8));
}

void writeString(std::string& text, std::string_view string)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    text.push_back('"');
    if (!anyNeedsEscape(string)) {
        text.append(string.data(), string.size());
        text.push_back('"');
        return;
    }
    std::size_t run = 0; // where the bytes since the last escape start: they are appended together
    for (std::size_t at = 0; at < string.size(); ++at) {
        const auto byte = static_cast<unsigned char>(string[at]);
        const char escape = kEscapes[byte];
        if (escape == 0)
            continue;
        text.append(string.data() + run, at - run);
        const char escaped[] = { '\\', escape, '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF] };
        text.append(escaped, escape == 'u' ? 6 : 2);
        run = at + 1;
    }
    text.append(string.data() + run, string.size() - run);
    text.push_back('"');
}

void write(std::string& text, const Variant& value);

// A map's members in name order; extraName, when given, is written with extraText in place of any
// member of that name, so a caller can add one member without copying the map.
void writeMap(std::string& text, const VariantMap& map, std::optional<std::string_view> extraName, std::string_view extraText)
{
    struct Member {
        std::string_view name;
        const Variant* value; // null for the extra member
    };
    Member few[8]; // a message's parameters are a few: their order is found without an allocation
    std::vector<Member> many;
    Member* members = few;
    if (map.size() + 1 > std::size(few)) {
        many.resize(map.size() + 1);
        members = many.data();
    }
    std::size_t count = 0;
    for (const auto& entry : map) {
        if (entry.first != extraName)
            members[count++] = { entry.first, &entry.second };
    }
    if (extraName)
        members[count++] = { *extraName, nullptr };
    std::sort(members, members + count, [](const Member& a, const Member& b) { return a.name < b.name; });
    text.push_back('{');
    for (std::size_t at = 0; at < count; ++at) {
        if (at != 0)
            text.push_back(',');
        writeString(text, members[at].name);
        text.push_back(':');
        if (members[at].value)
            write(text, *members[at].value);
        else
            writeString(text, extraText);
    }
    text.push_back('}');
}

void write(std::string& text, const Variant& value)
{
    switch (value.getType()) {
    case Variant::Type::Null: text.append("null"); break;
    case Variant::Type::Bool: text.append(value.asBool() ? "true" : "false"); break;
    case Variant::Type::Int: {
        char digits[11];
        text.append(digits, rapidjson::internal::i32toa(value.asInt(), digits));
        break;
    }
    case Variant::Type::Float:
    case Variant::Type::Double: {
        double number = value.asDouble();
        // JSON has no NaN or infinity.
        if (!std::isfinite(number)) {
            text.append("null");
            break;
        }
        char digits[25];
        text.append(digits, rapidjson::internal::dtoa(number, digits));
        break;
    }
    case Variant::Type::String: writeString(text, value.stringRef()); break;
    case Variant::Type::Vector: {
        text.push_back('[');
        bool first = true;
        for (const auto& item : value.vectorRef()) {
            if (!std::exchange(first, false))
                text.push_back(',');
            write(text, item);
        }
        text.push_back(']');
        break;
    }
    case Variant::Type::Map: writeMap(text, value.mapRef(), std::nullopt, {}); break;
    }
}

constexpr int kMaxDepth = kMaxNestingDepth;
constexpr std::size_t kMostMembersReserved = std::size_t(1) << 20;

}

// Fills a JsonObjectMembers from the in-place reader's events: a name or a string value is where
// the reader left it in the object's own text.
class JsonMembersBuilder {
public:
    explicit JsonMembersBuilder(JsonObjectMembers& members) : m_into(members) {}

    void name(const char* text, rapidjson::SizeType size)
    {
        m_nameAt = offsetOf(text);
        m_nameSize = size;
    }
    void string(const char* text, rapidjson::SizeType size) { m_into.m_members.push_back({ m_nameAt, offsetOf(text), m_nameSize, size, true }); }
    void value(Variant&& value)
    {
        m_into.m_members.push_back({ m_nameAt, m_into.m_values.size(), m_nameSize, 0, false });
        m_into.m_values.push_back(std::move(value));
    }

private:
    std::size_t offsetOf(const char* text) const { return static_cast<std::size_t>(text - m_into.m_text.data()); }

    JsonObjectMembers& m_into;
    std::size_t m_nameAt { 0 };
    uint32_t m_nameSize { 0 };
};

namespace {

// Builds Variants straight from the reader's events, with no document in between: a big answer
// is read once. Integers that fit an int become ints, other numbers doubles; in an object the
// first of two equal names wins. Once a value sits deeper than the limit nothing more is built,
// but the reader goes on to the end, so a syntax error anywhere is still the one reported.
class VariantBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, VariantBuilder> {
public:
    // With members, the members of a top-level object go there in order, duplicates kept.
    explicit VariantBuilder(JsonMembersBuilder* members) : m_members(members) {}

    bool Null() { return add(Variant()); }
    bool Bool(bool value) { return add(Variant(value)); }
    bool Int(int value) { return add(Variant(value)); }
    bool Uint(unsigned value)
    {
        return add(value <= static_cast<unsigned>(std::numeric_limits<int>::max()) ? Variant(static_cast<int>(value))
                                                                                 : Variant(static_cast<double>(value)));
    }
    bool Int64(int64_t value) { return add(Variant(static_cast<double>(value))); }
    bool Uint64(uint64_t value) { return add(Variant(static_cast<double>(value))); }
    bool Double(double value) { return add(Variant(value)); }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (!isValidUtf8(text, length))
            return refuseEncoding();
        if (!startsValue())
            return true;
        if (inTopMembers())
            m_members->string(text, length);
        else
            place(Variant(std::string(text, length)));
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (!isValidUtf8(text, length))
            return refuseEncoding();
        if (m_tooDeep)
            return true;
        if (inTopMembers())
            m_members->name(text, length);
        else
            m_open.back().name.assign(text, length);
        return true;
    }
    bool StartObject() { return open(m_open.empty() && m_members ? Kind::Members : Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tooDeep() const { return m_tooDeep; }
    bool badEncoding() const { return m_badEncoding; }
    bool topIsObject() const { return m_topIsObject; }
    Variant& top() { return m_top; }

private:
    enum class Kind { Array, Object, Members };
    struct Open {
        Kind kind;
        VariantVector items;
        VariantMap map;
        std::string name; // the member whose value comes next
    };

    bool refuseEncoding()
    {
        m_badEncoding = true;
        return false;
    }
    bool inTopMembers() const { return m_open.size() == 1 && m_open.back().kind == Kind::Members; }
    // A value's depth is the number of arrays and objects around it.
    bool startsValue()
    {
        if (m_depth > kMaxDepth)
            m_tooDeep = true;
        return !m_tooDeep;
    }
    bool add(Variant&& value)
    {
        if (startsValue())
            place(std::move(value));
        return true;
    }
    bool open(Kind kind)
    {
        if (startsValue())
            m_open.push_back({ kind, {}, {}, {} });
        ++m_depth;
        return true;
    }
    bool close()
    {
        --m_depth;
        if (m_tooDeep)
            return true;
        Open done = std::move(m_open.back());
        m_open.pop_back();
        if (done.kind == Kind::Members)
            m_topIsObject = true;
        else if (done.kind == Kind::Array)
            place(Variant(std::move(done.items)));
        else
            place(Variant(std::move(done.map)));
        return true;
    }
    void place(Variant&& value)
    {
        if (m_open.empty()) {
            m_top = std::move(value);
            return;
        }
        Open& into = m_open.back();
        switch (into.kind) {
        case Kind::Array: into.items.push_back(std::move(value)); break;
        case Kind::Object: into.map.emplace(std::move(into.name), std::move(value)); break;
        case Kind::Members: m_members->value(std::move(value)); break;
        }
    }

    JsonMembersBuilder* m_members;
    std::vector<Open> m_open;
    Variant m_top;
    int m_depth { 0 };
    bool m_tooDeep { false };
    bool m_badEncoding { false };
    bool m_topIsObject { false };
};

std::size_t countOf(char wanted, const std::string& text)
{
    std::size_t count = 0;
    const char* end = text.data() + text.size();
    for (const char* at = text.data(); (at = static_cast<const char*>(std::memchr(at, wanted, end - at))); ++at)
        ++count;
    return count;
}

// Iterative parsing: deep nesting in outside input cannot exhaust the stack.
template <unsigned flags, typename Stream>
Result<void> parse(Stream& stream, VariantBuilder& builder)
{
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag | flags>(stream, builder);
    if (result.IsError()) {
        const char* reason = builder.badEncoding() ? kInvalidUtf8Reason : rapidjson::GetParseError_En(result.Code());
        return Error { std::string(reason) + " at offset " + std::to_string(result.Offset()) };
    }
    if (builder.tooDeep())
        return Error { "nested deeper than " + std::to_string(kMaxDepth) + " levels" };
    return {};
}

}

bool isValidUtf8(const char* text, std::size_t length)
{
    const char* end = text + length;
    while (text != end) {
        // Runs of ASCII, the common case, eight bytes at a time.
        uint64_t eight;
        while (end - text >= 8 && (std::memcpy(&eight, text, 8), (eight & 0x8080808080808080ull) == 0))
            text += 8;
        if (text == end)
            break;
        if (static_cast<unsigned char>(*text) < 0x80) {
            ++text;
            continue;
        }
        rapidjson::MemoryStream bytes(text, static_cast<std::size_t>(end - text));
        struct NoOutput {
            void Put(char) { }
        } ignored;
        const std::size_t before = bytes.Tell();
        if (!rapidjson::UTF8<>::Validate(bytes, ignored))
            return false;
        text += bytes.Tell() - before;
    }
    return true;
}

void appendJsonText(std::string& text, const Variant& value)
{
    write(text, value);
}

void appendJsonString(std::string& text, std::string_view string)
{
    writeString(text, string);
}

void appendJsonTextWith(std::string& text, const VariantMap& map, std::string_view name, std::string_view value)
{
    writeMap(text, map, name, value);
}

std::string toJsonText(const Variant& value)
{
    std::string text;
    appendJsonText(text, value);
    return text;
}

Result<Variant> parseJsonText(const std::string& text)
{
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    VariantBuilder builder(nullptr);
    if (const Result<void> parsed = parse<0>(stream, builder); !parsed)
        return Error { parsed.error() };
    return std::move(builder.top());
}

Result<JsonObjectMembers> JsonObjectMembers::read(std::string text)
{
    JsonObjectMembers read;
    read.m_text = std::move(text);
    // Each member has its ':', so their count bounds the members and the list is allocated once.
    // Colons in strings and in nested objects count too, hence the cap.
    read.m_members.reserve(std::min(countOf(':', read.m_text), kMostMembersReserved));
    // Read in place, as parseJsonText reads a text: a NUL ends it, and the bytes of a byte order
    // mark are passed over one by one.
    rapidjson::InsituStringStream stream(read.m_text.data());
    for (unsigned mark : { 0xEFu, 0xBBu, 0xBFu }) {
        if (static_cast<unsigned char>(stream.Peek()) == mark)
            stream.Take();
    }
    JsonMembersBuilder into(read);
    VariantBuilder builder(&into);
    if (const Result<void> parsed = parse<rapidjson::kParseInsituFlag>(stream, builder); !parsed)
        return Error { parsed.error() };
    if (!builder.topIsObject())
        return JsonObjectMembers();
    read.m_isObject = true;
    return read;
}

Variant JsonObjectMembers::value(std::size_t member) const
{
    const Member& at = m_members[member];
    if (at.isString)
        return Variant(std::string(m_text.data() + at.valueAt, at.valueSize));
    return m_values[at.valueAt];
}

}
