#include "src/delivery/progressbar.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/key_value_store.h"
#include "src/core/utility.h"

#include <cstdlib>

namespace raro::app {

RefPtr<Scene> Progressbar::createScene()
{
    auto scene = Scene::create();
    auto layer = createInitialized<Progressbar>();
    if (!scene || !layer)
        return scene;
    scene->addChild(layer);
    return scene;
}

bool Progressbar::init()
{
    if (!Layer::init())
        return false;
    float needed = std::strtof(kPackGeneration, nullptr);
    if (needed > KeyValueStore::shared().getFloat(PrefKey::AND_Version, 0.0f))
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, false);
    keyReleaseCount = 0;
    Utility::m_isfirstload = true;
    shownPercent = 0;
    Utility::setBackKeyboardEnabled(this);
    return true;
}

void Progressbar::onKeyReleased(KeyCode code, Event&)
{
    ++keyReleaseCount;
    if (code == KeyCode::Back && keyReleaseCount > 1)
        SceneRunner::shared().end();
}

}
