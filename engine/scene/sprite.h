// A node that shows a picture: a sprite frame of a sheet. Its content size is the frame's
// untrimmed size in points (pixels divided by the content scale factor). Sprites are anchored at
// their centre.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/sprite_frame.h"

namespace raro {

class Sprite : public Node {
public:
    static RefPtr<Sprite> create();
    static RefPtr<Sprite> createWithSpriteFrame(const RefPtr<SpriteFrame>& frame);
    bool init() override;
    const char* typeName() const override { return "Sprite"; }

    void setSpriteFrame(const RefPtr<SpriteFrame>& frame);
    const RefPtr<SpriteFrame>& getSpriteFrame() const { return m_frame; }

private:
    RefPtr<SpriteFrame> m_frame;
};

}
