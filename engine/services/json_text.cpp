#include "engine/services/json_text.h"

#include "engine/base/nesting.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>

namespace raro {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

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
        std::string text = value.asString();
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        break;
    }
    case Variant::Type::Vector:
        writer.StartArray();
        for (const auto& item : value.vectorRef())
            write(writer, item);
        writer.EndArray();
        break;
    case Variant::Type::Map: {
        std::vector<const std::string*> keys;
        for (const auto& entry : value.mapRef())
            keys.push_back(&entry.first);
        std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        writer.StartObject();
        for (const std::string* key : keys) {
            writer.Key(key->data(), static_cast<rapidjson::SizeType>(key->size()));
            write(writer, value.mapRef().at(*key));
        }
        writer.EndObject();
        break;
    }
    }
}

constexpr int kMaxDepth = kMaxNestingDepth;

// Stops counting once past the limit, so the walk itself stays shallow.
int depthOf(const rapidjson::Value& value, int depth)
{
    if (depth > kMaxDepth)
        return depth;
    int deepest = depth;
    if (value.IsArray()) {
        for (const auto& item : value.GetArray())
            deepest = std::max(deepest, depthOf(item, depth + 1));
    } else if (value.IsObject()) {
        for (const auto& member : value.GetObject())
            deepest = std::max(deepest, depthOf(member.value, depth + 1));
    }
    return deepest;
}

Variant read(const rapidjson::Value& value)
{
    if (value.IsNull())
        return {};
    if (value.IsBool())
        return Variant(value.GetBool());
    if (value.IsInt())
        return Variant(value.GetInt());
    if (value.IsNumber())
        return Variant(value.GetDouble());
    if (value.IsString())
        return Variant(std::string(value.GetString(), value.GetStringLength()));
    if (value.IsArray()) {
        VariantVector items;
        items.reserve(value.Size());
        for (const auto& item : value.GetArray())
            items.push_back(read(item));
        return Variant(std::move(items));
    }
    VariantMap map;
    for (const auto& member : value.GetObject())
        map.emplace(std::string(member.name.GetString(), member.name.GetStringLength()), read(member.value));
    return Variant(std::move(map));
}

}

std::string toJsonText(const Variant& value)
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    write(writer, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace {
bool parseDocument(const std::string& text, rapidjson::Document& document, std::string& error)
{
    // Iterative parsing: deep nesting in outside input cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset "
            + std::to_string(document.GetErrorOffset());
        return false;
    }
    if (depthOf(document, 0) > kMaxDepth) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    return true;
}
}

bool parseJsonText(const std::string& text, Variant& out, std::string& error)
{
    rapidjson::Document document;
    if (!parseDocument(text, document, error))
        return false;
    out = read(document);
    return true;
}

bool parseJsonObjectMembers(const std::string& text, JsonMembers& members, bool& isObject, std::string& error)
{
    members.clear();
    isObject = false;
    rapidjson::Document document;
    if (!parseDocument(text, document, error))
        return false;
    isObject = document.IsObject();
    if (!isObject)
        return true;
    members.reserve(document.MemberCount());
    for (const auto& member : document.GetObject())
        members.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()), read(member.value));
    return true;
}

}
