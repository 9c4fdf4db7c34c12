#include "src/delivery/update_version.h"

#include "engine/services/property_list.h"
#include "src/core/utility.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace raro::app {

namespace {
UpdateVersion*& instanceSlot()
{
    static UpdateVersion* instance = nullptr;
    return instance;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}

UpdateVersion* UpdateVersion::getInstance()
{
    if (!instanceSlot())
        instanceSlot() = new UpdateVersion();
    return instanceSlot();
}

void UpdateVersion::destroyInstance()
{
    delete instanceSlot();
    instanceSlot() = nullptr;
}

bool UpdateVersion::updateResouceData()
{
    VariantMap file = PropertyList::readMapFromFile(Utility::getCachepath() + kVersionFile);
    auto results = file.find("results");
    if (results == file.end() || results->second.isNull() || results->second.vectorRef().empty())
        return false;
    const VariantMap* selected = nullptr;
    for (const auto& entry : results->second.vectorRef()) {
        const VariantMap& fields = entry.mapRef();
        auto platform = fields.find("Platform");
        std::string name = platform == fields.end() ? "" : lowerCase(platform->second.asString());
        if (name == "all") {
            selected = &fields;
        } else if (name == "android") {
            selected = &fields;
            break;
        }
    }
    std::string version;
    if (selected) {
        auto found = selected->find("Version");
        if (found != selected->end())
            version = found->second.asString();
    }
    Utility::stringDefaults(PrefKey::localVesrionNo, version);
    return true;
}

}
