#include "engine/services/server_answer.h"

#include "engine/services/json_text.h"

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
    m_index.assign(size, {});
    for (std::size_t member = 0; member < m_members.size(); ++member) {
        const std::string& name = m_members[member].first;
        uint64_t hash = foldedHash(name);
        auto tag = static_cast<uint32_t>(hash >> 32);
        for (std::size_t at = hash & (size - 1);; at = (at + 1) & (size - 1)) {
            IndexSlot& slot = m_index[at];
            if (slot.memberPlusOne == 0) {
                slot = { tag, static_cast<uint32_t>(member + 1) };
                break;
            }
            if (slot.hash == tag && equalIgnoringCase(m_members[slot.memberPlusOne - 1].first, name))
                break; // the first of the names that differ only in case stays
        }
    }
}

const std::pair<std::string, Variant>* ServerAnswer::find(const std::string& name) const
{
    if (m_index.empty())
        return nullptr;
    uint64_t hash = foldedHash(name);
    auto tag = static_cast<uint32_t>(hash >> 32);
    std::size_t mask = m_index.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const IndexSlot& slot = m_index[at];
        if (slot.memberPlusOne == 0)
            return nullptr;
        if (slot.hash == tag && equalIgnoringCase(m_members[slot.memberPlusOne - 1].first, name))
            return &m_members[slot.memberPlusOne - 1];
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
    const auto* member = find(name);
    if (!member || member->second.getType() != Variant::Type::String)
        return defaultValue;
    return member->second.asString();
}

}
