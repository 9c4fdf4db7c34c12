#include "engine/services/property_list.h"

#include "engine/base/log.h"
#include "engine/base/nesting.h"
#include "engine/services/file_utils.h"
#include "engine/services/property_list_nesting.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace raro {

namespace {

// Takes ownership of a string libplist allocated: copies it, then frees it. Null gives an empty
// string.
std::string takeString(char* text)
{
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// The top node has depth 0 and each array or dictionary adds one. The result shares nothing with
// the node tree, so the caller may free that afterwards.
Variant toVariant(plist_t node, int depth)
{
    // The nesting was checked before parsing; this keeps the walk bounded all the same.
    if (!node || depth > kMaxNestingDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return Variant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        // Negative integers are stored as their two's complement.
        auto value = static_cast<int64_t>(raw);
        // A stored -5 arrives as 2^64 - 5 and the cast brings back -5, an int. 3000000000 is above
        // the int maximum of 2147483647 and becomes a double.
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return Variant(static_cast<int>(value));
        return Variant(static_cast<double>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return Variant(value);
    }
    case PLIST_STRING: {
        // By pointer and length: a string with a NUL inside (possible in a binary list) would
        // make the copying accessor assert and end the process.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // The pointer belongs to the node, so the text is copied and not freed.
        return Variant(text ? std::string(text, static_cast<std::size_t>(length)) : std::string());
    }
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_key_val(node, &text);
        return Variant(takeString(text));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // Data may contain NUL bytes, so the length decides where it ends. The buffer is the
        // caller's to free.
        std::string out(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
        std::free(bytes);
        return Variant(out);
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // 10 seconds and 500000 microseconds give 10.5.
        return Variant(seconds + microseconds / 1e6);
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // Keeps the low 31 bits, so the int is never negative.
        return Variant(static_cast<int>(value & 0x7fffffff));
    }
    case PLIST_ARRAY: {
        VariantVector items;
        uint32_t count = plist_array_get_size(node);
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            items.push_back(toVariant(plist_array_get_item(node, i), depth + 1));
        return Variant(std::move(items));
    }
    case PLIST_DICT: {
        VariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        while (iterator) {
            char* key = nullptr;
            plist_t value = nullptr;
            // The key is a copy this loop must free, while the value still belongs to the tree.
            plist_dict_next_item(node, iterator, &key, &value);
            // A null value marks the end of the dictionary. Without this break the loop would not
            // stop, since iterator itself stays set.
            if (!value) {
                std::free(key);
                break;
            }
            std::string name = takeString(key);
            // The first of two equal keys wins, as the list reads top to bottom.
            map.emplace(std::move(name), toVariant(value, depth + 1));
        }
        // The iterator is a separate allocation that plist_free on the tree does not cover.
        std::free(iterator);
        return Variant(std::move(map));
    }
    default:
        return {};
    }
}

}

Result<Variant> PropertyList::parse(const std::string& bytes)
{
    const Error unreadable { "is not a readable property list" };
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return unreadable;
    auto length = static_cast<uint32_t>(bytes.size());
    bool binary = plist_is_binary(bytes.data(), length);
    // libplist follows nesting by recursion, so a deep list is refused before it sees it.
    switch (checkPropertyListNesting(bytes, binary, kMaxNestingDepth)) {
    case PropertyListNesting::Within:
        break;
    case PropertyListNesting::TooDeep:
        return Error { "is nested deeper than " + std::to_string(kMaxNestingDepth) + " levels" };
    case PropertyListNesting::Malformed:
        return unreadable;
    }
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), length, &root);
    else
        plist_from_xml(bytes.data(), length, &root);
    if (!root)
        return unreadable;
    Variant value = toVariant(root, 0);
    plist_free(root);
    return value;
}

VariantMap PropertyList::readMapFromFile(const std::string& path)
{
    std::string full = FileUtils::shared().fullPathForFilename(path);
    if (full.empty()) {
        Log::write("property list: " + path + " not found");
        return {};
    }
    const Result<Variant> value = parse(FileUtils::shared().getStringFromFile(full));
    if (!value) {
        Log::write("property list: " + full + " " + value.error());
        return {};
    }
    if (value->getType() != Variant::Type::Map) {
        Log::write("property list: " + full + " does not hold a dictionary at its top");
        return {};
    }
    return value->asMap();
}

}
