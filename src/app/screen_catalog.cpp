/*
 * Maps screen names to functions that create their scenes. Both public functions read the same
 * table, so a name listed by screenNames is one that createScreenNamed can open.
 */
#include "src/app/screen_catalog.h"

#include "src/core/screens_by_name.h"
#include "src/delivery/progressbar.h"
#include "src/promo/more_apps.h"
#include "src/screens/beauty.h"
#include "src/screens/getstarted_scence.h"
#include "src/screens/gnder.h"
#include "src/screens/load_floders.h"
#include "src/screens/main_menu.h"
#include "src/screens/preview_screen.h"
#include "src/screens/type.h"
#include "src/screens/yage.h"

#include <utility>

namespace raro::app {

namespace {
using Factory = RefPtr<Scene> (*)();
const std::vector<std::pair<std::string, Factory>>& factories()
{
    // Built on first use and kept; its order is the order screenNames returns. The two lambdas
    // wrap their result in the common return type, and because they capture nothing they convert
    // to the plain function pointer that the table stores.
    static const std::vector<std::pair<std::string, Factory>> list = {
        { ScreenName::Progressbar, &Progressbar::createScene },
        { ScreenName::GetstartedScence, &GetstartedScence::createScene },
        { ScreenName::Gnder, &Gnder::createScene },
        { ScreenName::Yage, &Yage::createScene },
        { ScreenName::Type, &Type::createScene },
        { ScreenName::MainMenu, [] { return RefPtr<Scene>(MainMenu::createScene()); } },
        { ScreenName::Beauty, &Beauty::createScene },
        { ScreenName::LoadFloders, &LoadFloders::createScene },
        { ScreenName::PreviewScreen, &PreviewScreen::createScene },
        { ScreenName::MoreApps, [] { return RefPtr<Scene>(MoreApps::createScene()); } },
    };
    return list;
}
}

RefPtr<Scene> createScreenNamed(const std::string& name)
{
    for (const auto& [screen, factory] : factories()) {
        // The match is exact, including case: the name is not lower-cased as placement names are.
        // The factory runs on each call, so asking twice for one name does not reuse an entry of
        // this table as a cached scene.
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
