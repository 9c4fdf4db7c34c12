// A named rectangle of a texture picture, as a sprite sheet describes it. Sizes are in the
// texture's pixels; the sprite that shows a frame turns them into points.
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/ref_counted.h"

#include <string>

namespace raro {

class SpriteFrame : public RefCounted {
public:
    static RefPtr<SpriteFrame> create(const std::string& name, const std::string& textureFile, const Rect& rect,
                                      bool rotated, const Vec2& offset, const Size& originalSize);

    const std::string& getName() const { return m_name; }
    const std::string& getTextureFile() const { return m_textureFile; } // full path of the sheet's picture
    const Rect& getRect() const { return m_rect; }                      // where the frame sits in the texture
    bool isRotated() const { return m_rotated; }                        // stored turned 90 degrees clockwise
    const Vec2& getOffset() const { return m_offset; }                  // trimmed centre's offset from the source's
    const Size& getOriginalSize() const { return m_originalSize; }      // the untrimmed source picture
    // The area the frame covers in its texture: the rectangle turned when the frame is rotated.
    Rect getStoredRect() const
    {
        return m_rotated ? Rect(m_rect.origin.x, m_rect.origin.y, m_rect.size.height, m_rect.size.width) : m_rect;
    }

private:
    SpriteFrame() = default;

    std::string m_name;
    std::string m_textureFile;
    Rect m_rect;
    bool m_rotated { false };
    Vec2 m_offset;
    Size m_originalSize;
};

}
