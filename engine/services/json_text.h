// JSON text to and from Variants (rapidjson). Writing sorts map keys, so the same value always gives
// the same text. Reading maps objects to maps, arrays to vectors, integers that fit an int to ints,
// other numbers to doubles; the first of two equal member names wins.
#pragma once

#include "engine/base/result.h"
#include "engine/base/variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace raro {

std::string toJsonText(const Variant& value);

// True when the bytes are well-formed UTF-8. The JSON readers check each string and member name
// with it as they read: bytes outside strings are syntax errors anyway.
bool isValidUtf8(const char* text, std::size_t length);
constexpr const char* kInvalidUtf8Reason = "Invalid encoding in string.";
// Appends what toJsonText gives for the value; the second, for that text as a string Variant; the
// third, for the map after map[name] = value (a string), without copying the map.
void appendJsonText(std::string& text, const Variant& value);
void appendJsonString(std::string& text, std::string_view string);
void appendJsonTextWith(std::string& text, const VariantMap& map, std::string_view name, std::string_view value);

// The value, or a reason naming the offset when text is not strict UTF-8 JSON. Every string and
// member name must be well-formed UTF-8 (no overlong form, surrogate or code point past U+10FFFF):
// text from outside, such as the modified UTF-8 a Java string gives for a character beyond the
// basic plane, is refused, not read as something else.
Result<Variant> parseJsonText(const std::string& text);

// The members of a top-level JSON object in the order the text lists them, duplicates kept, read
// in place: the object keeps the text, and a member's name and string value are views of their
// unescaped bytes where they stood in it. A value of another kind is a Variant. A big answer is
// read without a copy or an allocation for each of its strings.
class JsonObjectMembers {
public:
    // The reasons parseJsonText gives when the text is not JSON; members that are not an object,
    // and none in them, when it is JSON of another kind.
    static Result<JsonObjectMembers> read(std::string text);

    bool isObject() const { return m_isObject; }

    std::size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }
    std::string_view name(std::size_t member) const
    {
        return std::string_view(m_text.data() + m_members[member].nameAt, m_members[member].nameSize);
    }
    // The member's text when its value is a string; nothing for another kind.
    std::optional<std::string_view> string(std::size_t member) const
    {
        const Member& at = m_members[member];
        if (!at.isString)
            return std::nullopt;
        return std::string_view(m_text.data() + at.valueAt, at.valueSize);
    }
    Variant value(std::size_t member) const; // a copy, whatever the kind

private:
    friend class JsonMembersBuilder;
    struct Member {
        std::size_t nameAt;
        std::size_t valueAt; // into m_text for a string, else into m_values
        uint32_t nameSize;
        uint32_t valueSize;
        bool isString;
    };
    std::string m_text;
    std::vector<Member> m_members;
    std::vector<Variant> m_values;
    bool m_isObject { false };
};

}
