/*
 * Generates deeply nested JSON and property lists with plain loops and string fills, so that
 * making the input needs no recursion however deep it gets. The binary writer collects object
 * offsets in a separate table while it writes the objects, then appends that table and a trailer.
 */
#include "tests/support/deep_inputs.h"

#include <cstdint>

namespace raro::test {

namespace {

// Most significant byte first: 258 at width 4 becomes 0, 0, 1, 2.
void appendBigEndian(std::string& out, uint64_t value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}

std::string deepJsonArrays(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

std::string deepXmlPropertyList(int arrays)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>results</key>";
    // An opening and a closing tag take 7 + 8 = 15 characters per array.
    text.reserve(text.size() + static_cast<std::size_t>(arrays) * 15 + 32);
    for (int i = 0; i < arrays; ++i)
        text += "<array>";
    for (int i = 0; i < arrays; ++i)
        text += "</array>";
    return text + "</dict></plist>\n";
}

std::string deepBinaryPropertyList(int arrays)
{
    // Object 0: the top dictionary {1: 2}; object 1: the key "results"; objects 2...: arrays, each
    // holding the next, the last one empty. References and offsets are four bytes wide.
    const int width = 4;
    // With arrays = 2 there are four objects: dictionary, key, an array that refers to object 3,
    // and object 3, empty. At least one array is needed, as the dictionary always refers to object
    // 2.
    const uint64_t objects = static_cast<uint64_t>(arrays) + 2;
    std::string out = "bplist00";
    std::string table;
    // Must run before the object's first byte is written. Object 0 starts at 8, after the header,
    // object 1 at 17 and object 2 at 25.
    auto startObject = [&] { appendBigEndian(table, out.size(), width); };
    startObject();
    out.push_back(static_cast<char>(0xD1));
    appendBigEndian(out, 1, width);
    appendBigEndian(out, 2, width);
    startObject();
    out.push_back(static_cast<char>(0x57));
    out += "results";
    for (uint64_t i = 2; i < objects; ++i) {
        startObject();
        if (i + 1 < objects) {
            out.push_back(static_cast<char>(0xA1));
            appendBigEndian(out, i + 1, width);
        } else {
            out.push_back(static_cast<char>(0xA0));
        }
    }
    uint64_t tableOffset = out.size();
    out += table;
    out.append(6, '\0');
    out.push_back(static_cast<char>(width));
    out.push_back(static_cast<char>(width));
    appendBigEndian(out, objects, 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

}
