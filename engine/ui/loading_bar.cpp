/*
 * Holds a picture frame and a percentage kept within range, and takes the bar's size in points
 * from the picture.
 */
#include "engine/ui/loading_bar.h"

#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"

#include <algorithm>
#include <cmath>

namespace raro {

RefPtr<LoadingBar> LoadingBar::create(const std::string& file, float percent)
{
    auto bar = createInitialized<LoadingBar>();
    if (!bar)
        return nullptr;
    bar->loadTexture(file);
    bar->setPercent(percent);
    return bar;
}

bool LoadingBar::init()
{
    if (!Widget::init())
        return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void LoadingBar::loadTexture(const std::string& file, TextureResType type)
{
    m_frame = type == TextureResType::Plist ? Sprite::frameNamed(file) : Sprite::frameOfFile(file);
    // Without a frame the bar keeps the size it had.
    if (!m_frame)
        return;
    // Pixels become points: 300 pixels at a scale factor of 2 give a width of 150.
    float scale = SceneRunner::shared().getContentScaleFactor();
    const Size& pixels = m_frame->getOriginalSize();
    setContentSize(Size(pixels.width / scale, pixels.height / scale));
}

void LoadingBar::setPercent(float percent)
{
    // NaN needs its own test, since it compares false with both bounds and clamp would hand it
    // back.
    m_percent = std::isnan(percent) ? 0 : std::clamp(percent, 0.0f, 100.0f);
}

}
