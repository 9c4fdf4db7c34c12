// How deeply a property list nests its arrays and dictionaries, found without recursion and
// before any parser builds a tree of it: XML by its tags, binary by its object table.
#pragma once

#include <string>

namespace raro {

enum class PropertyListNesting {
    Within,    // no deeper than the limit
    TooDeep,   // some array or dictionary lies deeper than the limit
    Malformed, // a binary list whose tables do not hold together (or that loops back on itself)
};

PropertyListNesting checkPropertyListNesting(const std::string& bytes, bool binary, int limit);

}
