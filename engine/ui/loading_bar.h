// A loading bar: a picture shown from its left edge up to a percentage of its width.
#pragma once

#include "engine/scene/sprite_frame.h"
#include "engine/ui/button.h"

namespace raro {

class LoadingBar : public Widget {
public:
    static RefPtr<LoadingBar> create(const std::string& file, float percent = 0);
    bool init() override;
    const char* typeName() const override { return "LoadingBar"; }

    void loadTexture(const std::string& file, TextureResType type = TextureResType::Local);
    void setPercent(float percent);          // clamped to 0..100
    float getPercent() const { return m_percent; }
    SpriteFrame* getFrame() const { return m_frame.get(); }

private:
    RefPtr<SpriteFrame> m_frame;
    float m_percent { 0 };
};

}
