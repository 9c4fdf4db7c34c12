/*
 * Delivers touch and key input to listeners attached to scene nodes, front-most first. Queued
 * input is replayed through dispatchTouch and dispatchKey, which walk a sorted snapshot from
 * listenersFrontFirst, so handlers can add or remove listeners while the loop runs. The snapshot's
 * order comes from nodesInDrawingOrder on the running scene, worked out anew for each event.
 * m_listeners holds the references and m_byNode indexes listeners by raw pointer, so an index
 * entry must not be used once its listener has left the list.
 */
#include "engine/scene/event_dispatcher.h"

#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_runner.h"

#include <algorithm>
#include <unordered_map>

namespace raro {

namespace {
// Depends on children being sorted by ascending local z-order, as the first loop stops at the
// first child that is not negative. Children with z -1, 0 and 2 come out as -1, the node itself,
// 0, 2.
void collect(Node* node, std::vector<Node*>& out)
{
    const auto& children = node->getChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        collect(children[i].get(), out);
    out.push_back(node);
    for (; i < children.size(); ++i)
        collect(children[i].get(), out);
}
}

std::vector<Node*> nodesInDrawingOrder(Node* root)
{
    std::vector<Node*> order;
    if (!root)
        return order;
    collect(root, order);
    // The sort has to be stable: nodes with equal global z-order keep the tree order that collect
    // gave them.
    std::stable_sort(order.begin(), order.end(),
                     [](Node* a, Node* b) { return a->getGlobalZOrder() < b->getGlobalZOrder(); });
    return order;
}

EventDispatcher& EventDispatcher::shared()
{
    return sharedInstance<EventDispatcher>([] { return new EventDispatcher(); }, [](EventDispatcher* instance) { delete instance; });
}

void EventDispatcher::destroyInstance()
{
    endInstance<EventDispatcher>();
}

void EventDispatcher::addListenerWithSceneGraphPriority(const RefPtr<EventListener>& listener, Node* node)
{
    if (!listener || !node) {
        Log::write("EventDispatcher: listener or node is null");
        return;
    }
    // A set m_node doubles as the mark for "attached"; removal resets it to null.
    if (listener->m_node) {
        Log::write("EventDispatcher: listener is attached already");
        return;
    }
    listener->m_node = node;
    listener->m_removed = false;
    listener->m_order = ++m_nextOrder;
    m_listeners.push_back(listener);
    m_byNode.emplace(node, listener.get());
}

void EventDispatcher::compact()
{
    // Waits until the removed entries reach half of the list size plus 8, which spreads the cost
    // of the erase over many removals. With 100 entries it runs at 58 removed (116 against 116); a
    // list shorter than 16 is never compacted.
    if (m_removedCount * 2 < m_listeners.size() + 16)
        return;
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(), [](const auto& l) { return l->m_removed; }),
                      m_listeners.end());
    m_removedCount = 0;
}

void EventDispatcher::removeListener(EventListener* listener)
{
    if (!listener || listener->m_removed || !listener->m_node)
        return;
    // Several listeners can share a node, so the entry is matched by listener pointer within the
    // node's range.
    auto siblings = m_byNode.equal_range(listener->m_node);
    for (auto it = siblings.first; it != siblings.second; ++it) {
        if (it->second == listener) {
            m_byNode.erase(it);
            break;
        }
    }
    listener->m_removed = true;
    listener->m_node = nullptr;
    ++m_removedCount;
    // Compacting may release the last reference, so the listener must not be touched after this.
    compact();
}

void EventDispatcher::removeListenersForNode(const Node* node)
{
    auto found = m_byNode.equal_range(node);
    if (found.first == found.second)
        return;
    for (auto it = found.first; it != found.second; ++it) {
        it->second->m_removed = true;
        it->second->m_node = nullptr;
        ++m_removedCount;
    }
    // Erased before compact, while the list still keeps the listeners behind these raw pointers
    // alive.
    m_byNode.erase(found.first, found.second);
    compact();
}

template<typename ListenerType>
std::vector<RefPtr<ListenerType>> EventDispatcher::listenersFrontFirst() const
{
    std::vector<RefPtr<ListenerType>> result;
    Scene* scene = SceneRunner::shared().getRunningScene();
    if (!scene)
        return result;
    // Position in drawing order, back to front; nodes outside the running scene have no entry,
    // which filters their listeners out below. For a scene drawn as root, A, B the depths are 0,
    // 1, 2, so B's listeners come first.
    std::unordered_map<const Node*, std::size_t> depth;
    auto order = nodesInDrawingOrder(scene);
    for (std::size_t i = 0; i < order.size(); ++i)
        depth[order[i]] = i;
    for (const auto& listener : m_listeners) {
        auto* typed = dynamic_cast<ListenerType*>(listener.get());
        if (typed && !listener->m_removed && depth.count(listener->m_node))
            result.emplace_back(typed);
    }
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
        std::size_t da = depth[a->m_node], db = depth[b->m_node];
        if (da != db)
            return da > db;
        return a->m_order < b->m_order;
    });
    return result;
}

void EventDispatcher::dispatchTouch(TouchPhase phase, const Touch& touch)
{
    auto listeners = listenersFrontFirst<TouchListener>();
    // Keep every node alive until the dispatch ends, whatever the handlers remove.
    std::vector<RefPtr<Node>> keepAlive;
    for (auto& listener : listeners)
        keepAlive.emplace_back(listener->getNode());

    for (auto& listener : listeners) {
        // Checked again for each listener, because an earlier handler may have removed or disabled
        // it or taken its node off the stage since the snapshot.
        if (listener->m_removed || !listener->m_enabled || !listener->m_node || !listener->m_node->isRunning())
            continue;
        // Each listener gets its own copy, so a handler that changes the touch does not affect the
        // next one.
        Touch copy = touch;
        Event event;
        if (phase == TouchPhase::Began) {
            if (listener->onTouchBegan && listener->onTouchBegan(copy, event)) {
                listener->m_claimed.insert(touch.id);
                if (listener->swallowTouches)
                    break;
            }
            continue;
        }
        if (!listener->m_claimed.count(touch.id))
            continue;
        // The claim ends before the handler runs, and also when no handler is set. A cancelled
        // touch gives up its claim too but is not counted as taken.
        if (phase != TouchPhase::Moved)
            listener->m_claimed.erase(touch.id);
        if (phase == TouchPhase::Ended)
            ++m_takenTouches;
        auto& handler = phase == TouchPhase::Moved ? listener->onTouchMoved
            : phase == TouchPhase::Ended          ? listener->onTouchEnded
                                                  : listener->onTouchCancelled;
        if (handler)
            handler(copy, event);
        if (listener->swallowTouches)
            break;
    }
}

// A node appears once for each enabled touch listener it has, so it can be listed more than once.
std::vector<Node*> EventDispatcher::touchableNodes() const
{
    std::vector<Node*> nodes;
    for (const auto& listener : listenersFrontFirst<TouchListener>()) {
        if (listener->m_enabled && listener->m_node && listener->m_node->isRunning())
            nodes.push_back(listener->m_node);
    }
    return nodes;
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed)
{
    auto listeners = listenersFrontFirst<KeyboardListener>();
    std::vector<RefPtr<Node>> keepAlive;
    for (auto& listener : listeners)
        keepAlive.emplace_back(listener->getNode());

    // One event is shared by all listeners of this key, so a stop made in one handler is seen by
    // the check after it and ends the loop.
    Event event;
    for (auto& listener : listeners) {
        if (listener->m_removed || !listener->m_enabled || !listener->m_node || !listener->m_node->isRunning())
            continue;
        auto& handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (handler)
            handler(code, event);
        if (event.isStopped())
            break;
    }
}

void EventDispatcher::queueTouch(TouchPhase phase, int id, const Vec2& location)
{
    QueuedInput input;
    input.isTouch = true;
    input.phase = phase;
    input.id = id;
    input.location = location;
    m_queue.push_back(input);
}

void EventDispatcher::queueKey(KeyCode code, bool pressed)
{
    QueuedInput input;
    input.isTouch = false;
    input.key = code;
    input.pressed = pressed;
    m_queue.push_back(input);
}

void EventDispatcher::dispatchQueuedInput()
{
    // Only what was queued before this step; input queued by a handler waits for the next frame.
    std::deque<QueuedInput> pending;
    pending.swap(m_queue);
    for (const auto& input : pending) {
        if (!input.isTouch) {
            dispatchKey(input.key, input.pressed);
            continue;
        }
        auto active = std::find_if(m_activeTouches.begin(), m_activeTouches.end(),
                                   [&](const Touch& t) { return t.id == input.id; });
        Touch touch;
        if (input.phase == TouchPhase::Began) {
            // A second began with the same id replaces the earlier touch, keeping one entry per
            // id.
            if (active != m_activeTouches.end())
                m_activeTouches.erase(active);
            touch.id = input.id;
            touch.location = touch.previousLocation = touch.startLocation = input.location;
            m_activeTouches.push_back(touch);
        } else {
            if (active == m_activeTouches.end())
                continue; // a move or end of a touch that never began
            // A touch begun at x 10 and moved to 14, then 20, arrives at the second move with
            // previous 14, location 20 and start 10.
            active->previousLocation = active->location;
            active->location = input.location;
            // Copied before the erase, which invalidates the iterator. Dispatch then uses the
            // copy, so a handler that calls clear cannot pull the touch away.
            touch = *active;
            if (input.phase != TouchPhase::Moved)
                m_activeTouches.erase(active);
        }
        dispatchTouch(input.phase, touch);
    }
}

void EventDispatcher::clear()
{
    // Marking comes before the list is emptied because a dispatch in progress may still hold these
    // listeners in its snapshot, and the marks make it skip them. The order and taken-touch
    // counters carry on.
    for (auto& listener : m_listeners) {
        listener->m_removed = true;
        listener->m_node = nullptr;
    }
    m_listeners.clear();
    m_byNode.clear();
    m_removedCount = 0;
    m_queue.clear();
    m_activeTouches.clear();
}

}
