#include "engine/services/server_answer.h"

#include "engine/services/json_text.h"

#include <strings.h>

namespace raro {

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
    return answer;
}

const std::pair<std::string, Variant>* ServerAnswer::find(const std::string& name) const
{
    for (const auto& member : m_members) {
        if (member.first.size() == name.size() && strcasecmp(member.first.c_str(), name.c_str()) == 0)
            return &member;
    }
    return nullptr;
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
