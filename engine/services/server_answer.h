// The reader for the maker's server answers: a JSON object whose members are looked up by name
// ignoring letter case, the first match in the object's order winning.
//
//   ServerAnswer answer = ServerAnswer::parse(body);
//   if (!answer.isObject()) { ... the body is not a JSON object ... }
//   std::string version = answer.getString("version", "");
#pragma once

#include "engine/base/variant.h"
#include "engine/services/json_text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace raro {

class ServerAnswer {
public:
    enum class Status { Object, NotObject, Malformed };

    static ServerAnswer parse(const std::string& body);

    Status getStatus() const { return m_status; }
    bool isObject() const { return m_status == Status::Object; }
    const std::string& getError() const { return m_error; } // why it is not an object; "" when it is

    bool hasMember(const std::string& name) const;
    std::size_t memberCount() const { return m_members.size(); }
    // The member's value; null when absent.
    Variant getMember(const std::string& name) const;
    // The member's text when it is a string; the default when absent or of another type.
    std::string getString(const std::string& name, const std::string& defaultValue) const;

private:
    const std::pair<std::string, Variant>* find(const std::string& name) const;

    Status m_status { Status::Malformed };
    std::string m_error;
    // Members in the order the object lists them, so "first match" is well defined.
    JsonMembers m_members;
    // Each name, ignoring case, to its first member: an open-addressing table built once at parse
    // time, so a lookup costs the same however many members the answer has.
    struct IndexSlot {
        uint32_t hash { 0 };          // the name's case-folded hash, its top half: a slot is 8 bytes
        uint32_t memberPlusOne { 0 }; // 0: an empty slot
    };
    void buildIndex();
    std::vector<IndexSlot> m_index;
};

}
