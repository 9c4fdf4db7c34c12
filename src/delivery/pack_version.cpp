#include "src/delivery/pack_version.h"

#include "engine/base/text.h"

namespace raro::app {

bool packVersionOf(const VariantMap& file, std::string& version)
{
    const Variant& listed = valueOf(file, "results");
    // Missing, null or empty fails the pack; any other value that is not an array reads as an
    // empty one, which selects nothing and stores empty text.
    bool isArray = listed.getType() == Variant::Type::Vector;
    bool empty = listed.isNull() || (isArray && listed.vectorRef().empty())
        || (listed.getType() == Variant::Type::Map && listed.mapRef().empty())
        || (listed.getType() == Variant::Type::String && listed.asString().empty());
    if (empty)
        return false;
    static const VariantVector none;
    const VariantVector& results = isArray ? listed.vectorRef() : none;
    const VariantMap* selected = nullptr;
    for (const auto& entry : results) {
        const VariantMap& fields = entry.mapRef();
        std::string name = toLowerCase(valueOf(fields, "Platform").asString());
        if (name == "all") {
            selected = &fields;
        } else if (name == "android") {
            selected = &fields;
            break;
        }
    }
    version.clear();
    if (selected) {
        auto found = selected->find("Version");
        if (found != selected->end())
            version = found->second.asString();
    }
    return true;
}

}
