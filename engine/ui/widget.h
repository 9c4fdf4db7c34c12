// Widget: a node that can take touches. A touch reaches a widget only when it begins inside the
// widget's world box, the widget and all its ancestors are visible, and, inside a clipping view,
// within that view. The owner hears every phase through one callback:
//   Began when the touch starts inside; Moved while it moves; Ended when it is released inside;
//   Canceled when it is released outside, or when a scrolling container took the touch over.
// Containers that scroll (scroll, list and page views) watch the touches of the widgets inside
// them (interceptTouch) and take a touch over once it moves far enough along their direction.
#pragma once

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"

#include <functional>

namespace raro {

enum class TouchEventType { Began, Moved, Ended, Canceled };

class Widget : public Node {
public:
    using TouchCallback = std::function<void(Node* sender, TouchEventType type)>;

    bool init() override;
    const char* typeName() const override { return "Widget"; }

    void addTouchEventListener(TouchCallback callback) { m_callback = std::move(callback); }
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }   // a disabled widget shows its disabled look and takes no touch
    bool isEnabled() const { return m_enabled; }
    bool isHighlighted() const { return m_highlighted; }     // a touch is down on it and inside
    void setClippingEnabled(bool enabled) { m_clipping = enabled; }
    bool isClippingEnabled() const { return m_clipping; }

    // True when a touch at this world point may reach the widget (see above).
    bool hitTest(const Vec2& worldPoint) const;
    // Called by a scrolling ancestor that took the touch over: the owner hears Canceled once.
    void cancelTouch();

protected:
    // Touch handling of the widget itself; the defaults implement the phases described above.
    virtual bool onTouchBegan(Touch& touch);
    virtual void onTouchMoved(Touch& touch);
    virtual void onTouchEnded(Touch& touch);
    virtual void onTouchCancelled(Touch& touch);
    // A widget inside this one is being touched; containers that scroll override it.
    virtual void interceptTouch(TouchEventType type, Widget* sender, Touch& touch);
    void notify(TouchEventType type);
    void propagateToAncestors(TouchEventType type, Touch& touch);

private:
    TouchCallback m_callback;
    RefPtr<TouchListener> m_listener;
    bool m_touchEnabled { false };
    bool m_enabled { true };
    bool m_highlighted { false };
    bool m_clipping { false };
    bool m_touchTakenOver { false };
};

}
