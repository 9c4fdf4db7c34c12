/*
 * Sizes a new layer to the visible area at creation time and gives both key hooks empty bodies.
 */
#include "engine/scene/layer.h"

#include "engine/scene/scene_runner.h"

namespace raro {

RefPtr<Layer> Layer::create()
{
    return createInitialized<Layer>();
}

bool Layer::init()
{
    setContentSize(SceneRunner::shared().getVisibleSize());
    return true;
}

void Layer::onKeyPressed(KeyCode, Event&) {}
void Layer::onKeyReleased(KeyCode, Event&) {}

}
