/*
 * Turns listener events into the phases the owner hears, after first offering each one to the
 * ancestor widgets. An ancestor may answer by calling cancelTouch, which sets a flag that silences
 * the owner until the next touch begins. The ancestors keep receiving the touch through this
 * widget even then, since their scrolling depends on it.
 */
#include "engine/ui/widget.h"

namespace raro {

bool Widget::init()
{
    return Node::init();
}

void Widget::setTouchEnabled(bool enabled)
{
    m_touchEnabled = enabled;
    // One listener is made, on the first enabling, and kept. Disabling only clears a flag that is
    // checked when a touch begins, so a touch already under way runs to its end.
    if (!enabled || m_listener)
        return;
    m_listener = TouchListener::create();
    m_listener->swallowTouches = true;
    m_listener->onTouchBegan = [this](Touch& touch, Event&) { return m_touchEnabled && m_enabled && onTouchBegan(touch); };
    m_listener->onTouchMoved = [this](Touch& touch, Event&) { onTouchMoved(touch); };
    m_listener->onTouchEnded = [this](Touch& touch, Event&) { onTouchEnded(touch); };
    m_listener->onTouchCancelled = [this](Touch& touch, Event&) { onTouchCancelled(touch); };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(m_listener, this);
}

bool Widget::hitTest(const Vec2& worldPoint) const
{
    if (!isShown() || !getWorldBoundingBox().containsPoint(worldPoint))
        return false;
    // Clipping is checked all the way up, so a button scrolled out of an outer view takes no touch
    // even if a nearer view still shows it.
    for (const Node* node = getParent(); node; node = node->getParent()) {
        auto* widget = dynamic_cast<const Widget*>(node);
        if (widget && widget->m_clipping && !widget->getWorldBoundingBox().containsPoint(worldPoint))
            return false;
    }
    return true;
}

void Widget::notify(TouchEventType type)
{
    if (m_callback) {
        // The callback may remove this widget from the scene; it stays alive until it returns.
        RefPtr<Node> keepAlive(this);
        m_callback(this, type);
    }
}

void Widget::propagateToAncestors(TouchEventType type, Touch& touch)
{
    for (Node* node = getParent(); node; node = node->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(node))
            widget->interceptTouch(type, this, touch);
    }
}

bool Widget::onTouchBegan(Touch& touch)
{
    if (!hitTest(touch.location))
        return false;
    m_highlighted = true;
    // Cleared before the ancestors hear Began, or a takeover of the previous touch would silence
    // this one.
    m_touchTakenOver = false;
    propagateToAncestors(TouchEventType::Began, touch);
    notify(TouchEventType::Began);
    return true;
}

void Widget::onTouchMoved(Touch& touch)
{
    // Ancestors come first: the move that crosses a container's threshold leads to cancelTouch,
    // and the check below then keeps Moved from following Canceled.
    propagateToAncestors(TouchEventType::Moved, touch);
    if (m_touchTakenOver)
        return;
    m_highlighted = hitTest(touch.location);
    notify(TouchEventType::Moved);
}

void Widget::onTouchEnded(Touch& touch)
{
    propagateToAncestors(TouchEventType::Ended, touch);
    // Worked out before the highlight is cleared, and false if the last move left the widget
    // outside.
    bool inside = m_highlighted && hitTest(touch.location);
    m_highlighted = false;
    if (m_touchTakenOver)
        return;
    notify(inside ? TouchEventType::Ended : TouchEventType::Canceled);
}

void Widget::onTouchCancelled(Touch& touch)
{
    propagateToAncestors(TouchEventType::Canceled, touch);
    m_highlighted = false;
    if (!m_touchTakenOver)
        notify(TouchEventType::Canceled);
}

void Widget::cancelTouch()
{
    if (m_touchTakenOver)
        return;
    // Set before notify, so a second container claiming the same touch, such as a page view around
    // a list, returns above and Canceled is not repeated.
    m_touchTakenOver = true;
    m_highlighted = false;
    notify(TouchEventType::Canceled);
}

void Widget::interceptTouch(TouchEventType, Widget*, Touch&) {}

}
