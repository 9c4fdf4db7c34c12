// A picture button: normal, pressed (while a touch is down inside) and disabled looks, each a sprite
// frame of the cache or a picture file. Its size is the normal picture's. Touch phases reach the
// owner's callback (see Widget). Child nodes (a caption named "label", say) are drawn on top.
#pragma once

#include "engine/scene/sprite_frame.h"
#include "engine/ui/widget.h"

#include <string>

namespace raro {

enum class TextureResType { Local, Plist }; // a picture file, or a sprite-frame name

class Button : public Widget {
public:
    static RefPtr<Button> create(const std::string& normal, const std::string& pressed = "",
                                 const std::string& disabled = "", TextureResType type = TextureResType::Local);
    bool init() override;
    const char* typeName() const override { return "Button"; }

    // Empty names keep the normal look for that state. A picture that cannot be found logs once
    // and leaves that look empty.
    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type);
    // The look to draw now: disabled, pressed or normal; may be null.
    SpriteFrame* getCurrentFrame() const;
    SpriteFrame* getNormalFrame() const { return m_normal.get(); }

private:
    RefPtr<SpriteFrame> m_normal;
    RefPtr<SpriteFrame> m_pressed;
    RefPtr<SpriteFrame> m_disabled;
};

}
