#include "engine/services/json_text.h"

#include "engine/base/nesting.h"

#include <rapidjson/allocators.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/error/en.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace raro {

namespace {

// Writes straight onto the caller's text, so a message built from parts needs no buffer of its own.
struct TextStream {
    using Ch = char;
    std::string& text;
    void Put(char c) { text.push_back(c); }
    void Flush() {}
};

using Writer = rapidjson::Writer<TextStream, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>>;

// The writer's record of open arrays and objects starts in a buffer on the stack, so a short
// message allocates nothing but its text; deeper values take more from the heap as usual.
template <typename Work>
void writeOnto(std::string& text, Work work)
{
    constexpr std::size_t kLevelsOnTheStack = 16;
    alignas(16) char levels[512];
    rapidjson::MemoryPoolAllocator<> pool(levels, sizeof levels);
    TextStream stream { text };
    Writer writer(stream, &pool, kLevelsOnTheStack);
    work(writer);
}

void write(Writer& writer, const Variant& value);

// A map's members in name order; extraName, when given, is written with extraValue in place of any
// member of that name, so a caller can add one member without copying the map.
void writeMap(Writer& writer, const VariantMap& map, const std::string* extraName, const Variant* extraValue)
{
    using Member = std::pair<const std::string*, const Variant*>;
    Member few[8]; // a message's parameters are a few: their order is found without an allocation
    std::vector<Member> many;
    Member* members = few;
    if (map.size() + 1 > std::size(few)) {
        many.resize(map.size() + 1);
        members = many.data();
    }
    std::size_t count = 0;
    for (const auto& entry : map) {
        if (!extraName || entry.first != *extraName)
            members[count++] = { &entry.first, &entry.second };
    }
    if (extraName)
        members[count++] = { extraName, extraValue };
    std::sort(members, members + count, [](const Member& a, const Member& b) { return *a.first < *b.first; });
    writer.StartObject();
    for (std::size_t at = 0; at < count; ++at) {
        const auto& [name, value] = members[at];
        writer.Key(name->data(), static_cast<rapidjson::SizeType>(name->size()));
        write(writer, *value);
    }
    writer.EndObject();
}

void write(Writer& writer, const Variant& value)
{
    switch (value.getType()) {
    case Variant::Type::Null: writer.Null(); break;
    case Variant::Type::Bool: writer.Bool(value.asBool()); break;
    case Variant::Type::Int: writer.Int(value.asInt()); break;
    case Variant::Type::Float:
    case Variant::Type::Double: {
        double number = value.asDouble();
        // JSON has no NaN or infinity.
        if (std::isfinite(number))
            writer.Double(number);
        else
            writer.Null();
        break;
    }
    case Variant::Type::String: {
        const std::string& text = value.stringRef();
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        break;
    }
    case Variant::Type::Vector:
        writer.StartArray();
        for (const auto& item : value.vectorRef())
            write(writer, item);
        writer.EndArray();
        break;
    case Variant::Type::Map: writeMap(writer, value.mapRef(), nullptr, nullptr); break;
    }
}

constexpr int kMaxDepth = kMaxNestingDepth;
constexpr std::size_t kMostMembersReserved = std::size_t(1) << 20;

// Builds Variants straight from the reader's events, with no document in between: a big answer
// is read once. Integers that fit an int become ints, other numbers doubles; in an object the
// first of two equal names wins. Once a value sits deeper than the limit nothing more is built,
// but the reader goes on to the end, so a syntax error anywhere is still the one reported.
class VariantBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, VariantBuilder> {
public:
    // With members, the members of a top-level object go there in order, duplicates kept.
    explicit VariantBuilder(JsonMembers* members) : m_members(members) {}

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
    bool String(const char* text, rapidjson::SizeType length, bool) { return add(Variant(std::string(text, length))); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (!m_tooDeep)
            m_open.back().name.assign(text, length);
        return true;
    }
    bool StartObject() { return open(m_open.empty() && m_members ? Kind::Members : Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tooDeep() const { return m_tooDeep; }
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

    // A value's depth is the number of arrays and objects around it.
    bool startsValue()
    {
        if (m_depth > kMaxDepth)
            m_tooDeep = true;
        return !m_tooDeep;
    }
    bool add(Variant value)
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
    void place(Variant value)
    {
        if (m_open.empty()) {
            m_top = std::move(value);
            return;
        }
        Open& into = m_open.back();
        switch (into.kind) {
        case Kind::Array: into.items.push_back(std::move(value)); break;
        case Kind::Object: into.map.emplace(std::move(into.name), std::move(value)); break;
        case Kind::Members: m_members->emplace_back(std::move(into.name), std::move(value)); break;
        }
    }

    JsonMembers* m_members;
    std::vector<Open> m_open;
    Variant m_top;
    int m_depth { 0 };
    bool m_tooDeep { false };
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
bool parse(const std::string& text, VariantBuilder& builder, std::string& error)
{
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder);
    if (result.IsError()) {
        error = std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " + std::to_string(result.Offset());
        return false;
    }
    if (builder.tooDeep()) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    return true;
}

}

void appendJsonText(std::string& text, const Variant& value)
{
    writeOnto(text, [&](Writer& writer) { write(writer, value); });
}

void appendJsonTextWith(std::string& text, const VariantMap& map, const std::string& name, const Variant& value)
{
    writeOnto(text, [&](Writer& writer) { writeMap(writer, map, &name, &value); });
}

std::string toJsonText(const Variant& value)
{
    std::string text;
    appendJsonText(text, value);
    return text;
}

bool parseJsonText(const std::string& text, Variant& out, std::string& error)
{
    VariantBuilder builder(nullptr);
    if (!parse(text, builder, error))
        return false;
    out = std::move(builder.top());
    return true;
}

bool parseJsonObjectMembers(const std::string& text, JsonMembers& members, bool& isObject, std::string& error)
{
    members.clear();
    isObject = false;
    // Each member has its ':', so their count bounds the members and the vector is allocated
    // once: for a big answer, growing it moves every member again and again and costs more than
    // the reading. Colons in strings and in nested objects count too, hence the cap.
    JsonMembers read;
    read.reserve(std::min(countOf(':', text), kMostMembersReserved));
    VariantBuilder builder(&read);
    if (!parse(text, builder, error))
        return false;
    isObject = builder.topIsObject();
    if (isObject)
        members = std::move(read);
    return true;
}

}
