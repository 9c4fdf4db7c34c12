/*
 * Holds a surface's frame and design sizes and derives the visible height and the scale from them.
 * The device size and context attributes are process-wide; create() copies the device size, so
 * later changes do not reach existing views.
 */
#include "engine/scene/view.h"

#include <cmath>

namespace raro {

namespace {
Size& deviceFrameSize()
{
    // Built on first use; 720x1280 holds until the host sets another size.
    static Size size(720, 1280);
    return size;
}
ContextAttributes& contextAttributes()
{
    static ContextAttributes attributes;
    return attributes;
}
}

RefPtr<View> View::create(const std::string& name)
{
    return createWithFrameSize(name, deviceFrameSize());
}

RefPtr<View> View::createWithFrameSize(const std::string& name, const Size& frameSizeInPixels)
{
    RefPtr<View> view(new View());
    view->m_name = name;
    view->m_frameSize = frameSizeInPixels;
    // Until a design resolution is set, one design point is one pixel.
    view->m_designSize = frameSizeInPixels;
    return view;
}

void View::setDeviceFrameSize(const Size& pixels) { deviceFrameSize() = pixels; }
Size View::getDeviceFrameSize() { return deviceFrameSize(); }
void View::setContextAttributes(const ContextAttributes& attributes) { contextAttributes() = attributes; }
ContextAttributes View::getContextAttributes() { return contextAttributes(); }

void View::setFrameSize(const Size& pixels)
{
    m_frameSize = pixels;
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    m_designSize = Size(width, height);
    m_policy = policy;
}

Size View::getVisibleSize() const
{
    // Without a usable width there is no ratio, and the division below could be by zero.
    if (m_frameSize.width <= 0 || m_designSize.width <= 0)
        return m_designSize;
    // Computed in double so that exact ratios (1280 * 1152 / 720 = 2048) are not pushed up by rounding.
    double height = std::ceil(static_cast<double>(m_frameSize.height) * m_designSize.width / m_frameSize.width);
    return Size(m_designSize.width, static_cast<float>(height));
}

float View::getScale() const
{
    // A 720 pixel frame with a design width of 1152 gives 0.625.
    return m_designSize.width > 0 ? m_frameSize.width / m_designSize.width : 1.0f;
}

}
