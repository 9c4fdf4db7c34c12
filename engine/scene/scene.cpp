/*
 * Sizes a scene to the visible area and picks the name under which a screen is reported.
 */
#include "engine/scene/scene.h"

#include "engine/scene/layer.h"
#include "engine/scene/scene_runner.h"

#include <cstring>

namespace raro {

RefPtr<Scene> Scene::create()
{
    return createInitialized<Scene>();
}

bool Scene::init()
{
    setContentSize(SceneRunner::shared().getVisibleSize());
    return true;
}

std::string screenNameOf(const Node* scene)
{
    if (!scene)
        return "";
    if (std::strcmp(scene->typeName(), "Scene") != 0)
        return scene->typeName();
    for (const auto& child : scene->getChildren()) {
        // A plain Layer is passed over because its name would not tell one screen from another.
        if (dynamic_cast<const Layer*>(child.get()) && std::strcmp(child->typeName(), "Layer") != 0)
            return child->typeName();
    }
    return scene->typeName();
}

}
