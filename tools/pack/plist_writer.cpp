/*
 * Converts a nested value into a libplist node tree, prints the tree as XML and returns the text.
 * toNode recurses through vectors and maps and hands each child node to its container, which then
 * owns it, so one plist_free on the root releases the whole tree.
 */
#include "tools/pack/plist_writer.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace raro::pack {

namespace {

// Null gives a null pointer, which the container cases skip: a vector of 1, null, 3 becomes an
// array of two, so the items after a null move up.
plist_t toNode(const Variant& value)
{
    switch (value.getType()) {
    case Variant::Type::Bool:
        return plist_new_bool(value.asBool() ? 1 : 0);
    case Variant::Type::Int:
        // libplist keeps integers as 64-bit words; a negative one is its two's complement.
        return plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(value.asInt())));
    case Variant::Type::Float:
    case Variant::Type::Double:
        return plist_new_real(value.asDouble());
    case Variant::Type::String:
        return plist_new_string(value.asString().c_str());
    case Variant::Type::Vector: {
        plist_t array = plist_new_array();
        for (const auto& item : value.vectorRef()) {
            if (plist_t node = toNode(item))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case Variant::Type::Map: {
        std::vector<const std::string*> keys;
        for (const auto& entry : value.mapRef())
            keys.push_back(&entry.first);
        // libplist writes a dictionary in insertion order, so this sort is what fixes the order of
        // the bytes.
        std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        plist_t dict = plist_new_dict();
        for (const std::string* key : keys) {
            if (plist_t node = toNode(valueOf(value.mapRef(), *key)))
                plist_dict_set_item(dict, key->c_str(), node);
        }
        return dict;
    }
    case Variant::Type::Null:
        break;
    }
    return nullptr;
}

}

std::string propertyListXml(const Variant& top)
{
    plist_t root = toNode(top);
    // A null top value still has to give a valid document.
    if (!root)
        root = plist_new_dict();
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string out(xml ? xml : "", xml ? length : 0);
    plist_to_xml_free(xml);
    plist_free(root);
    return out;
}

}
