/*
 * Keeps a tree of nodes in drawing order, moves them on and off the stage and computes their
 * transforms. addChild links and inserts a child, then starts it if the parent is running;
 * detachChild stops it, cleans it up if asked and only then unlinks it. Actions and callbacks live
 * in shared managers under the node's address, paused or resumed along with the running flag.
 * Hooks may change the tree during these steps, hence the copied child lists and the extra
 * references.
 */
#include "engine/scene/node.h"

#include "engine/base/log.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scheduler.h"

#include <algorithm>

namespace raro {

namespace {
bool drawsBefore(const RefPtr<Node>& a, const RefPtr<Node>& b)
{
    if (a->getLocalZOrder() != b->getLocalZOrder())
        return a->getLocalZOrder() < b->getLocalZOrder();
    // Equal z-orders compare false both ways, so they count as ties and the place of insertion
    // decides.
    return false;
}
}

RefPtr<Node> Node::create()
{
    return createInitialized<Node>();
}

Node::Node() = default;

Node::~Node()
{
    // A node that dies without cleanup must not leave callbacks pointing at it.
    Scheduler::shared().unscheduleAll(this);
    ActionManager::shared().removeAllActionsFromTarget(this);
    EventDispatcher::shared().removeListenersForNode(this);
    // Children held elsewhere outlive this node, and their raw parent link would dangle.
    for (auto& child : m_children)
        child->m_parent = nullptr;
}

bool Node::isShown() const
{
    for (const Node* node = this; node; node = node->m_parent) {
        if (!node->m_visible)
            return false;
    }
    return true;
}

void Node::setLocalZOrder(int z)
{
    m_localZOrder = z;
    if (!m_parent)
        return;
    // Holds the node while the erase below drops the parent's reference.
    RefPtr<Node> self(this);
    auto& siblings = m_parent->m_children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), self));
    // Even an unchanged z-order moves the node behind its equals: with A 0, B 0, C 1, giving A 0
    // again yields B, A, C.
    m_parent->insertChild(self);
}

void Node::insertChild(const RefPtr<Node>& child)
{
    // The smallest block glibc's allocator hands out (24 bytes) holds three children: taking it at
    // once saves the reallocations of the many nodes that get two or three.
    if (m_children.empty())
        m_children.reserve(3);
    // Most children arrive in order: appending needs no search.
    if (m_children.empty() || !drawsBefore(child, m_children.back())) {
        m_children.push_back(child);
        return;
    }
    // Upper bound keeps insertion order among equal z-orders.
    auto at = std::upper_bound(m_children.begin(), m_children.end(), child, drawsBefore);
    // With siblings at 0, 0, 2, a new child at 0 goes in at index 2, just before the 2.
    m_children.insert(at, child);
}

void Node::addChild(const RefPtr<Node>& child)
{
    // A null child is passed on so that the overload below logs it.
    addChild(child, child ? child->m_localZOrder : 0);
}

void Node::addChild(const RefPtr<Node>& child, int localZOrder)
{
    if (!child) {
        Log::write("Node::addChild: child is null");
        return;
    }
    if (child->m_parent) {
        Log::write("Node::addChild: '" + child->m_name + "' already has a parent");
        return;
    }
    if (child.get() == this) {
        Log::write("Node::addChild: a node cannot be its own child");
        return;
    }
    child->m_localZOrder = localZOrder;
    child->m_parent = this;
    insertChild(child);
    // The child is linked and in the list by now, so its enter hook can reach its parent and
    // siblings. Under a parent that is off the stage it waits for the parent's enterStage().
    if (m_running)
        child->enterStage();
}

void Node::addChild(const RefPtr<Node>& child, int localZOrder, int tag)
{
    if (child)
        child->setTag(tag);
    addChild(child, localZOrder);
}

void Node::addChild(const RefPtr<Node>& child, int localZOrder, const std::string& name)
{
    if (child)
        child->setName(name);
    addChild(child, localZOrder);
}

void Node::detachChild(Node* child, bool cleanup)
{
    // The list may hold the last reference, and the child is still used after hooks have run.
    RefPtr<Node> keepAlive(child);
    child->leaveStage();
    // Without cleanup, actions and callbacks stay registered but paused, and resume if the node
    // enters a stage again.
    if (cleanup)
        child->cleanup();
    child->m_parent = nullptr;
    // Searched only now, because the hooks run above may have changed the list.
    auto it = std::find(m_children.begin(), m_children.end(), keepAlive);
    if (it != m_children.end())
        m_children.erase(it);
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child || child->m_parent != this) {
        Log::write("Node::removeChild: not a child of '" + m_name + "'");
        return;
    }
    detachChild(child, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    // The node may be destroyed by the time this returns, if the parent held the last reference.
    if (m_parent)
        m_parent->removeChild(this, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    auto children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // Skips a child that an earlier child's exit hook has already removed.
        if ((*it)->m_parent == this)
            detachChild(it->get(), cleanup);
    }
}

namespace {
Node::NameLookupObserver g_nameLookupObserver = nullptr;
}

void Node::setNameLookupObserver(NameLookupObserver observer)
{
    g_nameLookupObserver = observer;
}

Node* Node::getChildByName(const std::string& name) const
{
    if (g_nameLookupObserver)
        g_nameLookupObserver(name);
    // Children are in drawing order, so among equal names the one with the lowest z-order wins,
    // not the oldest.
    for (const auto& child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

Node* Node::getChildByTag(int tag) const
{
    for (const auto& child : m_children) {
        if (child->m_tag == tag)
            return child.get();
    }
    return nullptr;
}

void Node::enterStage()
{
    if (m_running)
        return;
    RefPtr<Node> keepAlive(this);
    // Set before the hook, so what onEnter schedules starts unpaused and children it adds enter at
    // once; the walk below then finds those running and enterStage() returns early.
    m_running = true;
    Scheduler::shared().resumeTarget(this);
    ActionManager::shared().resumeTarget(this);
    onEnter();
    // This needs to run on a copy: an enter hook may add or remove siblings.
    auto children = m_children;
    for (auto& child : children) {
        // The hook or a sibling may have removed the child or taken this node off the stage
        // meanwhile.
        if (child->m_parent == this && m_running)
            child->enterStage();
    }
}

void Node::leaveStage()
{
    if (!m_running)
        return;
    RefPtr<Node> keepAlive(this);
    auto children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->m_parent == this)
            (*it)->leaveStage();
    }
    onExit();
    Scheduler::shared().pauseTarget(this);
    ActionManager::shared().pauseTarget(this);
    // Cleared last: work that onExit schedules still starts unpaused, and the two calls above
    // pause it.
    m_running = false;
}

void Node::cleanup()
{
    stopAllActions();
    unscheduleAllCallbacks();
    EventDispatcher::shared().removeListenersForNode(this);
    auto children = m_children;
    for (auto& child : children)
        child->cleanup();
}

void Node::runAction(const RefPtr<Action>& action)
{
    // The last argument is the paused state: an action given to a node off the stage waits for
    // enterStage() to resume it.
    ActionManager::shared().addAction(action, this, !m_running);
}

void Node::stopAllActions()
{
    ActionManager::shared().removeAllActionsFromTarget(this);
}

std::size_t Node::getNumberOfRunningActions() const
{
    return ActionManager::shared().numberOfRunningActions(this);
}

void Node::schedule(const UpdateCallback& callback, const std::string& key)
{
    schedule(callback, 0, key);
}

void Node::schedule(const UpdateCallback& callback, float interval, const std::string& key)
{
    Scheduler::shared().schedule(callback, this, key, interval, Scheduler::kRepeatForever, 0, !m_running);
}

void Node::scheduleOnce(const UpdateCallback& callback, float delay, const std::string& key)
{
    // Interval 0 and repeat count 0 leave a single call after the delay.
    Scheduler::shared().schedule(callback, this, key, 0, 0, delay, !m_running);
}

void Node::unschedule(const std::string& key)
{
    Scheduler::shared().unschedule(this, key);
}

void Node::unscheduleAllCallbacks()
{
    Scheduler::shared().unscheduleAll(this);
}

bool Node::isScheduled(const std::string& key) const
{
    return Scheduler::shared().isScheduled(this, key);
}

AffineTransform Node::nodeToParentTransform() const
{
    Vec2 anchorInPoints(m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height);
    // Applied right to left: anchor to the origin, scale, rotate, move. For size 100 x 50, anchor
    // (0.5, 0.5), scale 2, no rotation and position (200, 100), the corner (100, 50) becomes (50,
    // 25), then (100, 50), then (300, 150).
    return AffineTransform::translation(m_position.x, m_position.y) * AffineTransform::rotationClockwise(m_rotation)
        * AffineTransform::scaling(m_scaleX, m_scaleY) * AffineTransform::translation(-anchorInPoints.x, -anchorInPoints.y);
}

AffineTransform Node::nodeToWorldTransform() const
{
    AffineTransform transform = nodeToParentTransform();
    // Each ancestor multiplies from the left, so its transform applies after those below it.
    for (const Node* node = m_parent; node; node = node->m_parent)
        transform = node->nodeToParentTransform() * transform;
    return transform;
}

Rect Node::getBoundingBox() const
{
    // Only the node's own content size counts; children that reach outside it do not widen the
    // box.
    return nodeToParentTransform().apply(Rect(0, 0, m_contentSize.width, m_contentSize.height));
}

Rect Node::getWorldBoundingBox() const
{
    return nodeToWorldTransform().apply(Rect(0, 0, m_contentSize.width, m_contentSize.height));
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    AffineTransform t = nodeToWorldTransform();
    float determinant = t.a * t.d - t.b * t.c;
    // A zero scale on the node or an ancestor flattens the space, leaving no inverse to divide by.
    if (determinant == 0)
        return {};
    float x = worldPoint.x - t.tx, y = worldPoint.y - t.ty;
    // Inverts the 2 x 2 part by hand. With a = d = 2, b = c = 0 and offset (100, 50), world (300,
    // 150) gives x = 200, y = 100, determinant 4, and so (100, 50).
    return { (t.d * x - t.c * y) / determinant, (-t.b * x + t.a * y) / determinant };
}

}
