// Outside input that nests very deeply, as hostile files do: JSON arrays, and property lists in
// XML and binary form whose top dictionary holds one chain of nested arrays.
#pragma once

#include <string>

namespace raro::test {

// `depth` nested JSON arrays: "[[[...]]]".
std::string deepJsonArrays(int depth);
// <plist><dict><key>results</key> followed by `arrays` nested arrays: arrays + 1 containers deep.
std::string deepXmlPropertyList(int arrays);
// The same list in the binary form, written by hand so that libplist never builds it.
std::string deepBinaryPropertyList(int arrays);

}
