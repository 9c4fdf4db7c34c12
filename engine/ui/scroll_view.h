// A vertical scroll view: a viewport (its content size, lower-left anchored) over an inner
// container that holds the children. The inner container starts with its top at the viewport's
// top. A drag that moves more than kDragThreshold points vertically scrolls, even when it began on
// a widget inside (that widget then hears Canceled). Without bounce the container never leaves its
// range; with bounce it may be pulled past an end and springs back when the touch ends.
#pragma once

#include "engine/ui/widget.h"

namespace raro {

class ScrollView : public Widget {
public:
    static constexpr float kDragThreshold = 10;

    static RefPtr<ScrollView> create();
    bool init() override;
    const char* typeName() const override { return "ScrollView"; }

    // Children go into the inner container.
    using Node::addChild;
    void addChild(const RefPtr<Node>& child, int localZOrder) override;
    Node* getInnerContainer() const { return m_inner.get(); }
    void setContentSize(const Size& size) override;
    // The inner size is at least the viewport's; the top stays where it was.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const { return m_inner->getContentSize(); }
    void setBounceEnabled(bool enabled) { m_bounce = enabled; }
    bool isBounceEnabled() const { return m_bounce; }
    float getScrollOffset() const;   // points scrolled down from the top; 0 at the top
    void scrollBy(float points);     // moves the content up by points, within the range
    void jumpToTop();

protected:
    bool onTouchBegan(Touch& touch) override;
    void onTouchMoved(Touch& touch) override;
    void onTouchEnded(Touch& touch) override;
    void onTouchCancelled(Touch& touch) override;
    void interceptTouch(TouchEventType type, Widget* sender, Touch& touch) override;
    float lowestInnerY() const;      // inner y with its top at the viewport's top

private:
    void drag(const Touch& touch);
    void settle();

    RefPtr<Node> m_inner;
    bool m_bounce { false };
    bool m_dragging { false };
    Vec2 m_touchStart;
};

}
