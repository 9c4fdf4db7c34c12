// The scene factory the layer screens share: a new scene holding a new layer of type T after its
// initialisation; the scene without the layer when the initialisation fails.
#pragma once

#include "engine/scene/scene.h"

namespace raro::app {

template<typename T>
RefPtr<Scene> sceneWithLayer()
{
    auto scene = Scene::create();
    if (auto layer = createInitialized<T>())
        scene->addChild(layer);
    return scene;
}

}
