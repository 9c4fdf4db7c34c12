/*
 * Fills a new frame's private fields in one place; the class offers getters only, so a frame
 * shared by the cache and several sprites keeps its values.
 */
#include "engine/scene/sprite_frame.h"

namespace raro {

RefPtr<SpriteFrame> SpriteFrame::create(const std::string& name, const std::string& textureFile, const Rect& rect,
                                        bool rotated, const Vec2& offset, const Size& originalSize)
{
    RefPtr<SpriteFrame> frame(new SpriteFrame());
    frame->m_name = name;
    frame->m_textureFile = textureFile;
    frame->m_rect = rect;
    frame->m_rotated = rotated;
    frame->m_offset = offset;
    frame->m_originalSize = originalSize;
    return frame;
}

}
