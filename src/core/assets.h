// Assets: one call per widget, so every screen builds buttons, sprites, labels and list views the
// same way. Each factory sets the position (in the parent's space) and, given a parent, adds the
// widget to it at the default z-order. A picture or frame that cannot be found still gives a
// widget (empty, one log line), since callers go on configuring what they get.
#pragma once

#include "engine/base/geometry.h"
#include "engine/scene/label.h"
#include "engine/scene/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/list_view.h"

#include <string>

namespace raro::app {

class Assets {
public:
    // Buttons whose looks are sprite frames of the loaded sheets; the disabled look is the pressed one.
    static Button* buttonCreate(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                                const Widget::TouchCallback& callback, Node* parent);
    static RefPtr<Button> buttonCreate(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                                       const Widget::TouchCallback& callback);
    // The same with picture files on the search paths.
    static Button* buttonCre(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                             const Widget::TouchCallback& callback, Node* parent);
    static RefPtr<Button> buttonCre(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                                    const Widget::TouchCallback& callback);
    // Sprites; the integer has no effect (the sprite keeps its default tag and z-order).
    static Sprite* spriteCreate(const std::string& frameName, const Vec2& position, int unused, Node* parent);
    static RefPtr<Sprite> spriteCreate(const std::string& frameName, const Vec2& position, int unused);
    static Sprite* spriteCre(const std::string& file, const Vec2& position, int unused, Node* parent);
    // A bold TrueType label, no fixed dimensions, left and top aligned, with its tag and colour.
    static Label* labelCr(const std::string& text, const std::string& fontFile, float fontSize, const Vec2& position, int tag,
                          const Color3B& color, Node* parent);
    // A vertical list view at (0, 0) without clipping, items 10 points apart.
    static ListView* listviewCreate(const Size& size, Node* parent);

private:
    static RefPtr<Button> makeButton(TextureResType type, const std::string& normal, const std::string& pressed, const Vec2& position,
                                     int tag, const Widget::TouchCallback& callback);
    template<typename T>
    static T* addTo(const RefPtr<T>& node, Node* parent);
};

}
