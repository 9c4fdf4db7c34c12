/*
 * Scrolls by moving one inner container vertically between lowestInnerY, where its top meets the
 * viewport's top, and 0, where the bottoms meet. Direct touches and those intercepted from inner
 * widgets share the same start point and drag flag, and both go through drag and then settle.
 * Resizing the viewport returns to the top, while resizing the inner container keeps the scroll
 * offset as far as the new range allows.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

namespace raro {

RefPtr<ScrollView> ScrollView::create()
{
    return createInitialized<ScrollView>();
}

bool ScrollView::init()
{
    if (!Widget::init())
        return false;
    m_inner = Node::create();
    // The qualified call matters: m_inner is already set, so this class's own addChild would put
    // the container into itself.
    Node::addChild(m_inner, 0);
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

void ScrollView::addChild(const RefPtr<Node>& child, int localZOrder)
{
    if (!m_inner)
        Node::addChild(child, localZOrder);
    else
        m_inner->addChild(child, localZOrder);
}

void ScrollView::setContentSize(const Size& size)
{
    Widget::setContentSize(size);
    if (!m_inner)
        return;
    // The inner container never shrinks here, even when the viewport does.
    Size inner(std::max(size.width, m_inner->getContentSize().width), std::max(size.height, m_inner->getContentSize().height));
    m_inner->setContentSize(inner);
    jumpToTop();
}

void ScrollView::setInnerContainerSize(const Size& size)
{
    // Read before the resize, because the offset is measured against the inner height. With a
    // viewport 400 high, an inner height of 1000 and y -500, it is 100; growing to 1200 moves the
    // top position to -800, and y becomes -700.
    float offset = getScrollOffset();
    m_inner->setContentSize(Size(std::max(size.width, getContentSize().width), std::max(size.height, getContentSize().height)));
    m_inner->setPosition(0, lowestInnerY());
    scrollBy(offset);
}

float ScrollView::lowestInnerY() const
{
    return getContentSize().height - m_inner->getContentSize().height;
}

float ScrollView::getScrollOffset() const
{
    return m_inner->getPosition().y - lowestInnerY();
}

void ScrollView::scrollBy(float points)
{
    // Both size setters keep the inner container at least as high as the viewport, so the lower
    // bound stays at or below 0, as clamp requires.
    float y = std::clamp(m_inner->getPosition().y + points, lowestInnerY(), 0.0f);
    m_inner->setPosition(0, y);
}

void ScrollView::jumpToTop()
{
    m_inner->setPosition(0, lowestInnerY());
}

void ScrollView::drag(const Touch& touch)
{
    // Only the step since the previous touch event is added, so the content does not jump by the
    // whole threshold when a drag starts.
    float dy = touch.location.y - touch.previousLocation.y;
    float y = m_inner->getPosition().y + dy;
    float low = lowestInnerY();
    // For a viewport of 400 and an inner height of 1000, y stays within -600 to 0; bounce widens
    // that to -800 to 200.
    if (!m_bounce)
        y = std::clamp(y, low, 0.0f);
    else
        y = std::clamp(y, low - getContentSize().height / 2, getContentSize().height / 2);
    m_inner->setPosition(0, y);
}

void ScrollView::settle()
{
    m_dragging = false;
    // Moving by 0 still clamps, which brings a container pulled past an end back in a single step.
    scrollBy(0);
}

bool ScrollView::onTouchBegan(Touch& touch)
{
    if (!hitTest(touch.location))
        return false;
    m_touchStart = touch.location;
    m_dragging = false;
    return true;
}

void ScrollView::onTouchMoved(Touch& touch)
{
    if (!m_dragging && std::fabs(touch.location.y - m_touchStart.y) > kDragThreshold)
        m_dragging = true;
    if (m_dragging)
        drag(touch);
}

void ScrollView::onTouchEnded(Touch&)
{
    settle();
}

void ScrollView::onTouchCancelled(Touch&)
{
    settle();
}

void ScrollView::interceptTouch(TouchEventType type, Widget* sender, Touch& touch)
{
    switch (type) {
    case TouchEventType::Began:
        m_touchStart = touch.location;
        m_dragging = false;
        break;
    case TouchEventType::Moved:
        if (!m_dragging && std::fabs(touch.location.y - m_touchStart.y) > kDragThreshold) {
            m_dragging = true;
            sender->cancelTouch();
        }
        if (m_dragging)
            drag(touch);
        break;
    case TouchEventType::Ended:
    case TouchEventType::Canceled:
        if (m_dragging)
            settle();
        break;
    }
}

}
