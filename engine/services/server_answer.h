// The reader for the maker's server answers: a JSON object whose members are looked up by name
// ignoring letter case, the first match in the object's order winning. The first lookup by name
// builds the index, so an answer is read from one thread at a time.
//
//   Result<ServerAnswer> answer = ServerAnswer::parse(body);
//   if (!answer) { ... the body is not a JSON object, answer.error() says why ... }
//   std::string version = answer->getString("version", "");
#pragma once

#include "engine/base/result.h"
#include "engine/base/variant.h"
#include "engine/services/json_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace raro {

class ServerAnswer {
public:
    // The answer keeps the body: its members' names and texts are read in place. The reason
    // JsonObjectMembers gives when the body is not JSON, or "JSON but not an object".
    static Result<ServerAnswer> parse(std::string body);

    bool hasMember(std::string_view name) const;
    std::size_t memberCount() const { return m_members.size(); }
    // The member's value; null when absent.
    Variant getMember(std::string_view name) const;
    // The member's text when it is a string; the default when absent or of another type.
    std::string getString(std::string_view name, const std::string& defaultValue) const;
    // The same without a copy: the member's text, valid as long as the answer, or nothing when
    // absent or of another type.
    std::optional<std::string_view> findString(std::string_view name) const;

    // Members named by numbered templates, each with one "%d" ("Appname_%d"), for the slots
    // 1..slots: for each template and slot, what findString gives for the template's name with the
    // slot's decimal number in place of "%d". Found in one pass over the members rather than with
    // a lookup for each name: a big answer names tens of thousands of them. A template without
    // "%d" names nothing. Valid as long as the answer stays where it is.
    class NumberedStrings {
    public:
        std::optional<std::string_view> find(std::size_t nameTemplate, std::size_t slot) const;

    private:
        friend class ServerAnswer;
        const JsonObjectMembers* m_members { nullptr };
        std::size_t m_slots { 0 };
        std::vector<uint32_t> m_found; // per template and slot, the member that holds it, plus one; 0 for none
    };
    NumberedStrings findNumberedStrings(const std::vector<std::string_view>& nameTemplates, std::size_t slots) const;

private:
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    // The first member of that name ignoring case, or kAbsent.
    std::size_t find(std::string_view name) const;

    // Members in the order the object lists them, so "first match" is well defined.
    JsonObjectMembers m_members;
    // Each name, ignoring case, to its first member, built by the first lookup by name; a reader
    // that takes only numbered members never builds it.
    mutable bool m_indexed { false };
    mutable std::unordered_map<std::string, std::size_t> m_firstOfName;
};

}
