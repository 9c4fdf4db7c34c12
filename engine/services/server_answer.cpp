#include "engine/services/server_answer.h"

#include "engine/services/json_text.h"

#include <algorithm>
#include <limits>

namespace raro {

namespace {

char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// FNV-1a over the name's bytes with ASCII letters folded to lower case.
uint64_t foldedHash(const std::string& name)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(foldCase(c))) * 1099511628211ull;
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

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

}

ServerAnswer ServerAnswer::parse(const std::string& body)
{
    ServerAnswer answer;
    bool isObject = false;
    if (!parseJsonObjectMembers(body, answer.m_members, isObject, answer.m_error)) {
        answer.m_status = Status::Malformed;
        return answer;
    }
    answer.m_status = isObject ? Status::Object : Status::NotObject;
    if (!isObject)
        answer.m_error = "JSON but not an object";
    answer.buildIndex();
    return answer;
}

void ServerAnswer::buildIndex()
{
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
        hashes[member] = foldedHash(m_members[member].first);
    for (std::size_t member = 0; member < m_members.size(); ++member) {
        // A big table's every slot is a cache miss: asking for the slots a few members ahead
        // lets those misses overlap.
        if (member + kSlotsAhead < m_members.size()) {
            __builtin_prefetch(&m_slotMarks[hashes[member + kSlotsAhead] & mask], 1);
            __builtin_prefetch(&m_slotMembers[hashes[member + kSlotsAhead] & mask], 1);
        }
        const std::string& name = m_members[member].first;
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
            if (m_slotMarks[at] == mark && m_firstNameHashes[other] == memberHash(hash) && equalIgnoringCase(m_members[other].first, name))
                break; // the first of the names that differ only in case stays
        }
    }
}

const std::pair<std::string, Variant>* ServerAnswer::findNearLastFound(const std::string& name, uint32_t hash) const
{
    const std::size_t from = m_lastFound > kNearby ? m_lastFound - kNearby : 0;
    const std::size_t to = std::min(m_members.size(), m_lastFound + kNearby + 1);
    for (std::size_t member = from; member < to; ++member) {
        if (m_firstNameHashes[member] == hash && equalIgnoringCase(m_members[member].first, name)) {
            m_lastFound = member;
            return &m_members[member];
        }
    }
    return nullptr;
}

const std::pair<std::string, Variant>* ServerAnswer::find(const std::string& name) const
{
    if (m_slotMarks.empty())
        return nullptr;
    const uint64_t hash = foldedHash(name);
    if (const auto* near = findNearLastFound(name, memberHash(hash)))
        return near;
    const uint8_t mark = slotMark(hash);
    const std::size_t mask = m_slotMarks.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        if (m_slotMarks[at] == 0)
            return nullptr;
        const uint32_t member = m_slotMembers[at];
        if (m_slotMarks[at] == mark && m_firstNameHashes[member] == memberHash(hash) && equalIgnoringCase(m_members[member].first, name)) {
            m_lastFound = member;
            return &m_members[member];
        }
    }
}

bool ServerAnswer::hasMember(const std::string& name) const
{
    return find(name) != nullptr;
}

Variant ServerAnswer::getMember(const std::string& name) const
{
    const auto* member = find(name);
    return member ? member->second : Variant();
}

std::string ServerAnswer::getString(const std::string& name, const std::string& defaultValue) const
{
    const std::string* text = findString(name);
    return text ? *text : defaultValue;
}

const std::string* ServerAnswer::findString(const std::string& name) const
{
    const auto* member = find(name);
    if (!member || member->second.getType() != Variant::Type::String)
        return nullptr;
    return &member->second.stringRef();
}

}
