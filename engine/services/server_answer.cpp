#include "engine/services/server_answer.h"

#include "engine/services/json_text.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace raro {

namespace {

// ASCII capitals as small letters, every other byte as it is: names match ignoring that case only.
char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string foldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = foldCase(c);
    return folded;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldCase(x) == foldCase(y); });
}

}

Result<ServerAnswer> ServerAnswer::parse(std::string body)
{
    Result<JsonObjectMembers> members = JsonObjectMembers::read(std::move(body));
    if (!members)
        return Error { members.error() };
    if (!members->isObject())
        return Error { "JSON but not an object" };
    ServerAnswer answer;
    answer.m_members = std::move(*members);
    return answer;
}

std::size_t ServerAnswer::find(std::string_view name) const
{
    if (!m_indexed) {
        m_indexed = true;
        m_firstOfName.reserve(m_members.size());
        // emplace keeps the first member of a name: a later one differing only in case is not it.
        for (std::size_t member = 0; member < m_members.size(); ++member)
            m_firstOfName.emplace(foldedName(m_members.name(member)), member);
    }
    const auto found = m_firstOfName.find(foldedName(name));
    return found == m_firstOfName.end() ? kAbsent : found->second;
}

bool ServerAnswer::hasMember(std::string_view name) const
{
    return find(name) != kAbsent;
}

Variant ServerAnswer::getMember(std::string_view name) const
{
    const std::size_t member = find(name);
    return member != kAbsent ? m_members.value(member) : Variant();
}

std::string ServerAnswer::getString(std::string_view name, const std::string& defaultValue) const
{
    const std::optional<std::string_view> text = findString(name);
    return text ? std::string(*text) : defaultValue;
}

std::optional<std::string_view> ServerAnswer::findString(std::string_view name) const
{
    const std::size_t member = find(name);
    if (member == kAbsent)
        return std::nullopt;
    return m_members.string(member);
}

namespace {

// A slot's decimal number as "%d" writes it: digits only, no leading zero, 1 to slots; 0 for any
// other text.
std::size_t slotNumber(std::string_view digits, std::size_t slots, std::size_t mostDigits)
{
    if (digits.empty() || digits.size() > mostDigits || digits[0] < '1' || digits[0] > '9')
        return 0;
    std::size_t number = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9')
            return 0;
        number = number * 10 + static_cast<std::size_t>(digit - '0');
    }
    return number <= slots ? number : 0;
}

}

ServerAnswer::NumberedStrings ServerAnswer::findNumberedStrings(const std::vector<std::string_view>& nameTemplates, std::size_t slots) const
{
    struct Template {
        std::string_view prefix;
        std::string_view suffix;
        bool numbered;
    };
    std::vector<Template> split;
    for (std::string_view nameTemplate : nameTemplates) {
        const std::size_t number = nameTemplate.find("%d");
        if (number == std::string_view::npos)
            split.push_back({ {}, {}, false });
        else
            split.push_back({ nameTemplate.substr(0, number), nameTemplate.substr(number + 2), true });
    }
    NumberedStrings numbered;
    numbered.m_members = &m_members;
    numbered.m_slots = slots;
    numbered.m_found.assign(split.size() * slots, 0);
    if (m_members.size() >= std::numeric_limits<uint32_t>::max())
        return numbered;
    const std::size_t mostDigits = std::to_string(slots).size();
    // The templates a name may fit, by its first byte with case folded: most names are tried
    // against one or two.
    std::vector<std::size_t> byFirstByte[256];
    for (std::size_t at = 0; at < split.size(); ++at) {
        if (!split[at].numbered)
            continue;
        if (!split[at].prefix.empty()) {
            byFirstByte[static_cast<unsigned char>(foldCase(split[at].prefix[0]))].push_back(at);
            continue;
        }
        for (auto& candidates : byFirstByte)
            candidates.push_back(at);
    }
    // A name holds a template's slot when it is the prefix and the suffix, ignoring case, around
    // the slot's number; the first member of that name holds it, as a lookup finds it.
    for (std::size_t member = 0; member < m_members.size(); ++member) {
        const std::string_view name = m_members.name(member);
        if (name.empty())
            continue;
        for (std::size_t at : byFirstByte[static_cast<unsigned char>(foldCase(name[0]))]) {
            const Template& form = split[at];
            if (name.size() <= form.prefix.size() + form.suffix.size())
                continue;
            const std::size_t digits = name.size() - form.prefix.size() - form.suffix.size();
            if (!equalIgnoringCase(name.substr(0, form.prefix.size()), form.prefix)
                || !equalIgnoringCase(name.substr(form.prefix.size() + digits), form.suffix))
                continue;
            const std::size_t slot = slotNumber(name.substr(form.prefix.size(), digits), slots, mostDigits);
            if (slot == 0)
                continue;
            uint32_t& found = numbered.m_found[at * slots + slot - 1];
            if (found == 0)
                found = static_cast<uint32_t>(member + 1);
        }
    }
    return numbered;
}

std::optional<std::string_view> ServerAnswer::NumberedStrings::find(std::size_t nameTemplate, std::size_t slot) const
{
    if (slot == 0 || slot > m_slots || nameTemplate * m_slots + slot > m_found.size())
        return std::nullopt;
    const uint32_t found = m_found[nameTemplate * m_slots + slot - 1];
    if (found == 0)
        return std::nullopt;
    return m_members->string(found - 1);
}

}
