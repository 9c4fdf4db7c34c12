// The drawing surface: a name, the frame size in pixels and the design resolution that scenes are
// laid out in. With the fixed-width policy the design width stays as given and the visible design
// height follows the frame's aspect ratio: ceil(frame height * design width / frame width); both
// axes share one scale (frame width / design width) and the visible origin is (0, 0).
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/ref_counted.h"

#include <string>

namespace raro {

enum class ResolutionPolicy { FixedWidth };

// Bits per channel and samples the app asks for before the surface exists.
struct ContextAttributes {
    int redBits { 8 };
    int greenBits { 8 };
    int blueBits { 8 };
    int alphaBits { 8 };
    int depthBits { 24 };
    int stencilBits { 8 };
    int multisamplingCount { 0 };
};

class View : public RefCounted {
public:
    // A view on the device's drawable area (see setDeviceFrameSize).
    static RefPtr<View> create(const std::string& name);
    static RefPtr<View> createWithFrameSize(const std::string& name, const Size& frameSizeInPixels);

    // The platform's drawable area in pixels, set by the host before the app launches.
    static void setDeviceFrameSize(const Size& pixels);
    static Size getDeviceFrameSize();
    static void setContextAttributes(const ContextAttributes& attributes);
    static ContextAttributes getContextAttributes();

    const std::string& getName() const { return m_name; }
    const Size& getFrameSize() const { return m_frameSize; }
    void setFrameSize(const Size& pixels);
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return m_designSize; } // as given
    Size getVisibleSize() const;      // design points
    Vec2 getVisibleOrigin() const { return {}; }
    float getScale() const;           // pixels per design point

private:
    View() = default;

    std::string m_name;
    Size m_frameSize;
    Size m_designSize;
    ResolutionPolicy m_policy { ResolutionPolicy::FixedWidth };
};

}
