// JSON text to and from Variants (rapidjson). Writing sorts map keys, so the same value always gives
// the same text. Reading maps objects to maps, arrays to vectors, integers that fit an int to ints,
// other numbers to doubles; the first of two equal member names wins.
#pragma once

#include "engine/base/variant.h"

#include <string>
#include <utility>
#include <vector>

namespace raro {

std::string toJsonText(const Variant& value);
// Appends what toJsonText gives for the value; the second, for the map after map[name] = value,
// without copying the map.
void appendJsonText(std::string& text, const Variant& value);
void appendJsonTextWith(std::string& text, const VariantMap& map, const std::string& name, const Variant& value);

// False (with a reason naming the offset) when text is not strict UTF-8 JSON.
bool parseJsonText(const std::string& text, Variant& out, std::string& error);

// The members of a JSON object in the order the text lists them (duplicates kept). False with
// a reason when the text is not JSON; true with isObject false when it is JSON of another kind.
using JsonMembers = std::vector<std::pair<std::string, Variant>>;
bool parseJsonObjectMembers(const std::string& text, JsonMembers& members, bool& isObject, std::string& error);

}
