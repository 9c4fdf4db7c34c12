#include "engine/scene/sprite.h"

#include "engine/scene/scene_runner.h"

namespace raro {

RefPtr<Sprite> Sprite::create()
{
    return createInitialized<Sprite>();
}

RefPtr<Sprite> Sprite::createWithSpriteFrame(const RefPtr<SpriteFrame>& frame)
{
    auto sprite = create();
    if (sprite)
        sprite->setSpriteFrame(frame);
    return sprite;
}

bool Sprite::init()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void Sprite::setSpriteFrame(const RefPtr<SpriteFrame>& frame)
{
    m_frame = frame;
    if (!frame)
        return;
    float scale = SceneRunner::shared().getContentScaleFactor();
    const Size& pixels = frame->getOriginalSize();
    setContentSize(Size(pixels.width / scale, pixels.height / scale));
}

}
