/*
 * Makes sprites from a file, a cached frame name or a frame, with the first two reduced to a frame
 * and passed to createWithSpriteFrame. A failed lookup travels on as a null frame, which
 * setSpriteFrame accepts, so the sprite still exists.
 */
#include "engine/scene/sprite.h"

#include "engine/base/log.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"

namespace raro {

RefPtr<Sprite> Sprite::create()
{
    return createInitialized<Sprite>();
}

RefPtr<SpriteFrame> Sprite::frameOfFile(const std::string& file)
{
    RefPtr<Texture> texture = TextureCache::shared().addImage(file);
    if (!texture)
        return nullptr;
    Size pixels(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh()));
    // The frame covers the whole picture, untrimmed and unturned, so its offset is zero and its
    // original size equals its rectangle.
    return SpriteFrame::create(file, texture->getPath(), Rect(0, 0, pixels.width, pixels.height), false, Vec2(), pixels);
}

RefPtr<SpriteFrame> Sprite::frameNamed(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
    if (!frame)
        Log::write("sprite frame: " + frameName + " is not in the frame cache");
    return frame;
}

RefPtr<Sprite> Sprite::createWithFile(const std::string& file)
{
    return createWithSpriteFrame(frameOfFile(file));
}

RefPtr<Sprite> Sprite::createWithSpriteFrameName(const std::string& frameName)
{
    return createWithSpriteFrame(frameNamed(frameName));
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
    // Without a frame the content size stays as it was.
    if (!frame)
        return;
    // With a scale factor of 2, a 200x100 pixel picture gives a content size of 100x50 points.
    float scale = SceneRunner::shared().getContentScaleFactor();
    const Size& pixels = frame->getOriginalSize();
    setContentSize(Size(pixels.width / scale, pixels.height / scale));
}

}
