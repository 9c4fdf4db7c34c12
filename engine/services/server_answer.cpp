#include "engine/services/server_answer.h"

#include "engine/services/json_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace raro {

namespace {

char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Eight bytes with their ASCII capitals made small letters, all at once: a byte gets 0x20 when
// its low seven bits lie in 'A'..'Z' and its top bit is clear.
uint64_t foldCase(uint64_t bytes)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low = bytes & (0x7f * kOnes);
    const uint64_t pastZ = low + (0x7f - 'Z') * kOnes;
    const uint64_t fromA = low + (0x80 - 'A') * kOnes;
    const uint64_t capitals = fromA & ~pastZ & ~bytes & (0x80 * kOnes);
    return bytes | (capitals >> 2);
}

uint64_t mix(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ull;
    return value ^ (value >> 33);
}

// The name's hash ignoring ASCII case, eight bytes a step: a big answer hashes every name once
// when it is read and again at every lookup.
uint64_t foldedHash(std::string_view name)
{
    uint64_t hash = name.size();
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, name.data() + at, 8);
        hash = mix(hash ^ foldCase(bytes));
    }
    if (at < name.size()) {
        uint64_t bytes = 0;
        for (std::size_t byte = 0; at + byte < name.size(); ++byte)
            bytes |= uint64_t(static_cast<unsigned char>(name[at + byte])) << (8 * byte);
        hash = mix(hash ^ foldCase(bytes));
    }
    return hash;
}

// The member's hash: never 0, which marks a member that is not the first of its name.
uint32_t memberHash(uint64_t hash)
{
    return static_cast<uint32_t>(hash >> 32) | 1;
}

// A full slot's mark: never 0, which marks an empty slot.
uint8_t slotMark(uint64_t hash)
{
    return static_cast<uint8_t>(0x80 | (hash >> 57));
}

// How far from the last member found a lookup looks before it asks the table.
constexpr std::size_t kNearby = 16;
constexpr std::size_t kSlotsAhead = 8;

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    std::size_t at = 0;
    for (; at + 8 <= a.size(); at += 8) {
        uint64_t left, right;
        std::memcpy(&left, a.data() + at, 8);
        std::memcpy(&right, b.data() + at, 8);
        if (foldCase(left) != foldCase(right))
            return false;
    }
    for (; at < a.size(); ++at) {
        if (foldCase(a[at]) != foldCase(b[at]))
            return false;
    }
    return true;
}

}

ServerAnswer ServerAnswer::parse(std::string body)
{
    ServerAnswer answer;
    bool isObject = false;
    if (!JsonObjectMembers::read(std::move(body), answer.m_members, isObject, answer.m_error)) {
        answer.m_status = Status::Malformed;
        return answer;
    }
    answer.m_status = isObject ? Status::Object : Status::NotObject;
    if (!isObject)
        answer.m_error = "JSON but not an object";
    return answer;
}

void ServerAnswer::buildIndex() const
{
    m_indexed = true;
    if (m_members.empty() || m_members.size() >= std::numeric_limits<uint32_t>::max())
        return;
    std::size_t size = 1;
    while (size < m_members.size() * 2)
        size *= 2;
    const std::size_t mask = size - 1;
    m_slotMarks.assign(size, 0);
    m_slotMembers.assign(size, 0);
    m_firstNameHashes.assign(m_members.size(), 0);
    std::vector<uint64_t> hashes(m_members.size());
    for (std::size_t member = 0; member < m_members.size(); ++member)
        hashes[member] = foldedHash(m_members.name(member));
    for (std::size_t member = 0; member < m_members.size(); ++member) {
        // A big table's every slot is a cache miss: asking for the slots a few members ahead
        // lets those misses overlap.
        if (member + kSlotsAhead < m_members.size()) {
            __builtin_prefetch(&m_slotMarks[hashes[member + kSlotsAhead] & mask], 1);
            __builtin_prefetch(&m_slotMembers[hashes[member + kSlotsAhead] & mask], 1);
        }
        const std::string_view name = m_members.name(member);
        const uint64_t hash = hashes[member];
        const uint8_t mark = slotMark(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            if (m_slotMarks[at] == 0) {
                m_slotMarks[at] = mark;
                m_slotMembers[at] = static_cast<uint32_t>(member);
                m_firstNameHashes[member] = memberHash(hash);
                break;
            }
            const uint32_t other = m_slotMembers[at];
            if (m_slotMarks[at] == mark && m_firstNameHashes[other] == memberHash(hash) && equalIgnoringCase(m_members.name(other), name))
                break; // the first of the names that differ only in case stays
        }
    }
}

std::size_t ServerAnswer::findNearLastFound(std::string_view name, uint32_t hash) const
{
    auto isIt = [&](std::size_t member) { return m_firstNameHashes[member] == hash && equalIgnoringCase(m_members.name(member), name); };
    // Outward from the last one found: the next name is most often a step or two away.
    for (std::size_t distance = 0; distance <= kNearby; ++distance) {
        if (m_lastFound + distance < m_members.size() && isIt(m_lastFound + distance))
            return m_lastFound += distance;
        if (distance != 0 && distance <= m_lastFound && isIt(m_lastFound - distance))
            return m_lastFound -= distance;
    }
    return kAbsent;
}

std::size_t ServerAnswer::find(std::string_view name) const
{
    if (!m_indexed)
        buildIndex();
    if (m_slotMarks.empty())
        return kAbsent;
    const uint64_t hash = foldedHash(name);
    const std::size_t near = findNearLastFound(name, memberHash(hash));
    if (near != kAbsent)
        return near;
    const uint8_t mark = slotMark(hash);
    const std::size_t mask = m_slotMarks.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        if (m_slotMarks[at] == 0)
            return kAbsent;
        const uint32_t member = m_slotMembers[at];
        if (m_slotMarks[at] == mark && m_firstNameHashes[member] == memberHash(hash) && equalIgnoringCase(m_members.name(member), name))
            return m_lastFound = member;
    }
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
