/*
 * Shows one page at a time by shifting all children left by a single offset, which drags and
 * slides change before placing the pages again. Touches arrive in two ways: directly on the view,
 * or through interceptTouch when they began on a widget inside. Both ways record the start, wait
 * for the horizontal threshold and end in finishSwipe, which picks a page and lets scrollToPage
 * slide there.
 */
#include "engine/ui/page_view.h"

#include <algorithm>
#include <cmath>

namespace raro {

namespace {
constexpr float kDragThreshold = 10;
constexpr const char* kSlideKey = "page-slide";
}

RefPtr<PageView> PageView::create()
{
    return createInitialized<PageView>();
}

bool PageView::init()
{
    if (!Widget::init())
        return false;
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

void PageView::addPage(const RefPtr<Node>& page)
{
    if (!page)
        return;
    addChild(page);
    placePages();
}

void PageView::placePages()
{
    float width = getContentSize().width;
    const auto& pages = getChildren();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Vec2& anchor = pages[i]->getAnchorPoint();
        const Size& size = pages[i]->getContentSize();
        // The anchor term puts the page's lower-left corner on its slot: with width 300 and offset
        // 300, page 1 starts at x 0 and page 2 at 300.
        pages[i]->setPosition(static_cast<float>(i) * width - m_offset + anchor.x * size.width * pages[i]->getScaleX(),
                              anchor.y * size.height * pages[i]->getScaleY());
    }
}

void PageView::scrollToPage(int index)
{
    if (getPageCount() == 0)
        return;
    // The index changes at once, before the pages have moved, so a swipe during the slide counts
    // from the new page.
    m_current = std::clamp(index, 0, static_cast<int>(getPageCount()) - 1);
    m_target = static_cast<float>(m_current) * getContentSize().width;
    float distance = std::fabs(m_target - m_offset);
    if (distance == 0)
        return;
    // The speed is one width per kTurnSeconds: a width of 300 gives 1000 points a second, and a
    // jump over two pages takes about 0.6 seconds.
    float speed = getContentSize().width / kTurnSeconds;
    schedule([this, speed](float seconds) {
        float step = speed * seconds;
        // The last step snaps to the target; a full step would overshoot and swing around it.
        if (std::fabs(m_target - m_offset) <= step) {
            m_offset = m_target;
            unschedule(kSlideKey);
        } else {
            m_offset += m_target > m_offset ? step : -step;
        }
        placePages();
    }, kSlideKey);
}

bool PageView::onTouchBegan(Touch& touch)
{
    if (!hitTest(touch.location))
        return false;
    m_touchStart = touch.location;
    m_offsetAtStart = m_offset;
    m_dragging = false;
    return true;
}

void PageView::onTouchMoved(Touch& touch)
{
    if (!m_dragging && std::fabs(touch.location.x - m_touchStart.x) > kDragThreshold)
        m_dragging = true;
    if (m_dragging) {
        unschedule(kSlideKey);
        // The offset is not clamped here, so the first and last pages can be pulled away from the
        // edge; finishSwipe slides them back.
        m_offset = m_offsetAtStart - (touch.location.x - m_touchStart.x);
        placePages();
    }
}

void PageView::finishSwipe(const Touch& touch)
{
    float moved = touch.location.x - m_touchStart.x;
    float width = getContentSize().width;
    m_dragging = false;
    // With a width of 300 the limit is 60 points: a drag ending at -70 turns to the next page, one
    // ending at -50 returns to the current page.
    if (moved < -width / 5)
        scrollToPage(m_current + 1);
    else if (moved > width / 5)
        scrollToPage(m_current - 1);
    else
        scrollToPage(m_current);
}

void PageView::onTouchEnded(Touch& touch)
{
    if (m_dragging)
        finishSwipe(touch);
}

void PageView::interceptTouch(TouchEventType type, Widget* sender, Touch& touch)
{
    switch (type) {
    case TouchEventType::Began:
        m_touchStart = touch.location;
        m_offsetAtStart = m_offset;
        m_dragging = false;
        break;
    case TouchEventType::Moved:
        if (!m_dragging && std::fabs(touch.location.x - m_touchStart.x) > kDragThreshold) {
            m_dragging = true;
            sender->cancelTouch();
        }
        if (m_dragging) {
            m_offset = m_offsetAtStart - (touch.location.x - m_touchStart.x);
            placePages();
        }
        break;
    case TouchEventType::Ended:
    case TouchEventType::Canceled:
        if (m_dragging)
            finishSwipe(touch);
        break;
    }
}

}
