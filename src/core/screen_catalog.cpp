/*
 * Opens screens by name from a single list of name and factory pairs, which also supplies the list
 * of names. A screen added to that list is therefore both creatable and listed.
 */
#include "src/core/screen_catalog.h"

#include "src/delivery/progressbar.h"

#include <functional>
#include <utility>

namespace raro::app {

namespace {
using Factory = RefPtr<Scene> (*)();
const std::vector<std::pair<std::string, Factory>>& factories()
{
    static const std::vector<std::pair<std::string, Factory>> list = {
        { "Progressbar", &Progressbar::createScene },
    };
    return list;
}
}

RefPtr<Scene> createScreenNamed(const std::string& name)
{
    for (const auto& [screen, factory] : factories()) {
        // The match is exact and case-sensitive, and a scene is built only for the entry that
        // matches.
        if (screen == name)
            return factory();
    }
    return nullptr;
}

std::vector<std::string> screenNames()
{
    std::vector<std::string> names;
    for (const auto& entry : factories())
        names.push_back(entry.first);
    return names;
}

}
