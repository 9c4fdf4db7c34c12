// A page view: pages side by side, one page the size of the view shown at a time. A horizontal
// swipe of more than a fifth of the width turns to the next or previous page; scrollToPage turns
// at once to the index and slides the pages there over kTurnSeconds. The page indicator is drawn
// under the pages when enabled. The pages are the view's children, in order.
#pragma once

#include "engine/ui/widget.h"

#include <vector>

namespace raro {

class PageView : public Widget {
public:
    static constexpr float kTurnSeconds = 0.3f;

    static RefPtr<PageView> create();
    bool init() override;
    const char* typeName() const override { return "PageView"; }

    void addPage(const RefPtr<Node>& page);
    std::size_t getPageCount() const { return getChildrenCount(); }
    int getCurrentPageIndex() const { return m_current; }
    void scrollToPage(int index);             // clamped to the pages there are
    void setIndicatorEnabled(bool enabled) { m_indicator = enabled; }
    bool isIndicatorEnabled() const { return m_indicator; }
    float getOffset() const { return m_offset; } // points the pages are shifted left

protected:
    bool onTouchBegan(Touch& touch) override;
    void onTouchMoved(Touch& touch) override;
    void onTouchEnded(Touch& touch) override;
    void interceptTouch(TouchEventType type, Widget* sender, Touch& touch) override;

private:
    void placePages();
    void finishSwipe(const Touch& touch);
    void slide(float seconds);

    int m_current { 0 };
    bool m_indicator { false };
    float m_offset { 0 };
    float m_target { 0 };
    bool m_dragging { false };
    Vec2 m_touchStart;
    float m_offsetAtStart { 0 };
};

}
