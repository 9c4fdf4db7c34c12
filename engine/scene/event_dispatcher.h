// Touch and keyboard events, delivered to listeners attached to nodes with scene-graph priority:
// the node drawn in front is asked first. Touch locations are in design points (world space).
//
// Ordering guarantees:
//  1. Front-most first: listeners are asked in the reverse of drawing order (children by local
//     z-order then insertion, a node's negative-z children behind it, global z-order above all);
//     listeners of one node in the order they were added.
//  2. A touch is claimed by the listeners whose onTouchBegan returns true; the first claimer that
//     swallows stops the began event there. Moved, ended and cancelled go only to the claimers,
//     in the same order, and a swallowing claimer stops them too.
//  3. A keyboard listener can stop an event (Event::stopPropagation); listeners behind it do not
//     hear it.
//  4. Only listeners whose node is on the stage (running) and that are enabled are asked.
//  5. Listeners added during a dispatch are asked from the next event on; listeners removed
//     during a dispatch are not asked again. Nodes stay alive until the dispatch ends.
//  6. Input queued with queueTouch / queueKey is dispatched in frame step 1, oldest first.
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/ref_counted.h"

#include <deque>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

namespace raro {

class Node;

enum class KeyCode : int {
    None = 0,
    Back = 6, // the device's back key; the desktop host maps Escape and Backspace to it
    Enter = 35,
    Space = 59,
};

class Event {
public:
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    bool m_stopped { false };
};

struct Touch {
    int id { 0 };
    Vec2 location;
    Vec2 previousLocation;
    Vec2 startLocation;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class EventListener : public RefCounted {
public:
    Node* getNode() const { return m_node; }   // non-owning
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

protected:
    EventListener() = default;

private:
    friend class EventDispatcher;
    Node* m_node { nullptr };
    bool m_enabled { true };
    bool m_removed { false };
    unsigned long m_order { 0 };
};

class TouchListener : public EventListener {
public:
    static RefPtr<TouchListener> create() { return RefPtr<TouchListener>(new TouchListener()); }

    std::function<bool(Touch&, Event&)> onTouchBegan;    // return true to claim the touch
    std::function<void(Touch&, Event&)> onTouchMoved;
    std::function<void(Touch&, Event&)> onTouchEnded;
    std::function<void(Touch&, Event&)> onTouchCancelled;
    bool swallowTouches { false };

private:
    friend class EventDispatcher;
    std::set<int> m_claimed;
};

class KeyboardListener : public EventListener {
public:
    static RefPtr<KeyboardListener> create() { return RefPtr<KeyboardListener>(new KeyboardListener()); }

    std::function<void(KeyCode, Event&)> onKeyPressed;
    std::function<void(KeyCode, Event&)> onKeyReleased;
};

class EventDispatcher {
public:
    static EventDispatcher& shared();
    static void destroyInstance(); // tests: ends the instance; the next shared() makes a new one

    // Attaches the listener to the node; refused (logged) when either is null or it is attached already.
    void addListenerWithSceneGraphPriority(const RefPtr<EventListener>& listener, Node* node);
    void removeListener(EventListener* listener);
    void removeListenersForNode(const Node* node);
    std::size_t listenerCount() const { return m_listeners.size() - m_removedCount; }

    // Immediate dispatch to the running scene's listeners.
    void dispatchTouch(TouchPhase phase, const Touch& touch);
    void dispatchKey(KeyCode code, bool pressed);

    // Queued input, dispatched by dispatchQueuedInput() in frame step 1.
    void queueTouch(TouchPhase phase, int id, const Vec2& location);
    void queueKey(KeyCode code, bool pressed);
    void dispatchQueuedInput();
    void clear();

    // The running scene's nodes that take touches (an enabled touch listener), front-most first:
    // what a person could tap.
    std::vector<Node*> touchableNodes() const;
    // How many touches a listener claimed and saw end, since the start: taps the app took.
    unsigned long takenTouchCount() const { return m_takenTouches; }

private:
    struct QueuedInput {
        bool isTouch { true };
        TouchPhase phase { TouchPhase::Began };
        int id { 0 };
        Vec2 location;
        KeyCode key { KeyCode::None };
        bool pressed { false };
    };

    template<typename ListenerType>
    std::vector<RefPtr<ListenerType>> listenersFrontFirst() const;

    void compact();

    // Removed listeners are only marked; the list is compacted when enough of them pile up, so
    // taking a large scene down costs in proportion to its size.
    std::vector<RefPtr<EventListener>> m_listeners;
    // One entry per listener rather than a list per node: a list of rows attaches a listener to
    // each of hundreds of nodes, and a list per node would double the allocations.
    std::unordered_multimap<const Node*, EventListener*> m_byNode;
    std::size_t m_removedCount { 0 };
    std::deque<QueuedInput> m_queue;
    std::vector<Touch> m_activeTouches;
    unsigned long m_nextOrder { 0 };
    unsigned long m_takenTouches { 0 };
};

// Every node of the tree in drawing order, back to front (the order listeners are asked in, reversed).
std::vector<Node*> nodesInDrawingOrder(Node* root);

}
