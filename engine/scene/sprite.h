// A node that shows a picture: a sprite frame of a sheet, or a whole picture file. Its content
// size is the picture's untrimmed size in points (pixels divided by the content scale factor).
// Sprites are anchored at their centre. A picture or frame that cannot be found gives an empty
// sprite (size zero) and one log line, never null.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/sprite_frame.h"

namespace raro {

class Sprite : public Node {
public:
    static RefPtr<Sprite> create();
    static RefPtr<Sprite> createWithFile(const std::string& file);                 // along the search paths
    static RefPtr<Sprite> createWithSpriteFrameName(const std::string& frameName); // from the frame cache
    static RefPtr<Sprite> createWithSpriteFrame(const RefPtr<SpriteFrame>& frame);
    bool init() override;
    const char* typeName() const override { return "Sprite"; }

    void setSpriteFrame(const RefPtr<SpriteFrame>& frame);
    const RefPtr<SpriteFrame>& getSpriteFrame() const { return m_frame; }

    // The frame of a whole picture file; null (logged) when it cannot be read.
    static RefPtr<SpriteFrame> frameOfFile(const std::string& file);
    // The named frame of the cache; null (logged) when absent.
    static RefPtr<SpriteFrame> frameNamed(const std::string& frameName);

private:
    RefPtr<SpriteFrame> m_frame;
};

}
