#include "src/core/screens_by_name.h"

#include "engine/base/log.h"
#include "engine/scene/scene_runner.h"

namespace raro::app {

namespace {
ScreenMaker g_maker = nullptr;
}

void setScreenMaker(ScreenMaker maker)
{
    g_maker = maker;
}

RefPtr<Scene> newScreen(const std::string& name)
{
    if (!g_maker) {
        Log::write("screens: no catalogue to open \"" + name + "\" with");
        return nullptr;
    }
    return g_maker(name);
}

void openScreen(const std::string& name)
{
    SceneRunner::shared().replaceScene(newScreen(name));
}

}
