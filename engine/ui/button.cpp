/*
 * Turns picture names into up to three shared frames and picks one of them from the widget's
 * state. Loading resolves the names once and sizes the button; drawing code then asks
 * getCurrentFrame, which falls back to the normal frame when a state has none.
 */
#include "engine/ui/button.h"

#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"

namespace raro {

namespace {
RefPtr<SpriteFrame> frameFor(const std::string& name, TextureResType type)
{
    if (name.empty())
        return nullptr;
    return type == TextureResType::Plist ? Sprite::frameNamed(name) : Sprite::frameOfFile(name);
}
}

RefPtr<Button> Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                              TextureResType type)
{
    auto button = createInitialized<Button>();
    if (button)
        button->loadTextures(normal, pressed, disabled, type);
    return button;
}

bool Button::init()
{
    if (!Widget::init())
        return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setTouchEnabled(true);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type)
{
    m_normal = frameFor(normal, type);
    // Equal names share one frame instead of being looked up again. An empty name gives null,
    // which getCurrentFrame treats as no look for that state.
    m_pressed = pressed == normal ? m_normal : frameFor(pressed, type);
    m_disabled = disabled == normal ? m_normal : disabled == pressed ? m_pressed : frameFor(disabled, type);
    if (m_normal) {
        // Pixels become layout units: 200 by 80 at scale 2 gives 100 by 40.
        float scale = SceneRunner::shared().getContentScaleFactor();
        const Size& pixels = m_normal->getOriginalSize();
        setContentSize(Size(pixels.width / scale, pixels.height / scale));
    }
}

SpriteFrame* Button::getCurrentFrame() const
{
    if (!isEnabled() && m_disabled)
        return m_disabled.get();
    if (isHighlighted() && m_pressed)
        return m_pressed.get();
    return m_normal.get();
}

}
