// Property lists (Apple XML and binary) read into Variants with libplist. Dictionaries become maps,
// arrays vectors, strings and keys strings, booleans bools, integers ints (doubles when they do
// not fit an int), reals doubles, dates seconds since 2001-01-01 as doubles, data its bytes as a
// string, UIDs ints.
#pragma once

#include "engine/base/result.h"
#include "engine/base/variant.h"

#include <string>

namespace raro {

class PropertyList {
public:
    // The top dictionary of the file at path (resolved along the search paths). A missing file,
    // a malformed or too deeply nested list, or one whose top is not a dictionary gives an empty
    // map and one log line.
    static VariantMap readMapFromFile(const std::string& path);
    // Parses bytes; says why when they are not a property list or nest deeper than the engine's
    // nesting limit ("is nested deeper than ...").
    static Result<Variant> parse(const std::string& bytes);
};

}
