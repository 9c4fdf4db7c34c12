// Node: the element of the scene graph. A node has a place (position of its anchor point in its
// parent), a size, a look (scale, rotation, flip, visibility, opacity, colour) and ordered children.
// Parents hold their children through RefPtr; the parent link is a raw, non-owning pointer.
//
// Ordering guarantees:
//  1. Children are kept ordered by local z-order, then by the order in which they were added
//     (or last given a new local z-order).
//  2. Entering the stage runs onEnter on the node first, then on its children in order.
//     Leaving runs onExit on the children in reverse order first, then on the node.
//     The node is running (and its callbacks and actions live) when its onEnter runs, and until
//     its onExit has returned.
//  3. cleanup() stops the node's actions, scheduled callbacks and event listeners, then its children's.
//  4. Removing a child while the children are being walked is safe: walks use a copy.
//
// Use:  auto box = Node::create(); box->setName("box"); parent->addChild(box, 2);
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/ref_counted.h"

#include <functional>
#include <string>
#include <vector>

namespace raro {

class Action;

class Node : public RefCounted {
public:
    static constexpr int kInvalidTag = -1; // the tag of a node that was never given one

    static RefPtr<Node> create();
    virtual bool init() { return true; }
    // The class name shown in scene dumps and traces; app screens return their own.
    virtual const char* typeName() const { return "Node"; }
    // Text shown by the node, for labels and texts; null for nodes that show none.
    virtual const std::string* displayedText() const { return nullptr; }

    // Identity.
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Placement, in the parent's coordinate space.
    const Vec2& getPosition() const { return m_position; }
    void setPosition(const Vec2& position) { m_position = position; }
    void setPosition(float x, float y) { m_position = Vec2(x, y); }
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }   // fractions of the content size
    void setAnchorPoint(const Vec2& anchor) { m_anchorPoint = anchor; }
    const Size& getContentSize() const { return m_contentSize; }
    virtual void setContentSize(const Size& size) { m_contentSize = size; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    void setScale(float scale) { m_scaleX = m_scaleY = scale; }
    void setScaleX(float scale) { m_scaleX = scale; }
    void setScaleY(float scale) { m_scaleY = scale; }
    float getRotation() const { return m_rotation; }               // degrees, clockwise
    void setRotation(float degrees) { m_rotation = degrees; }
    bool isFlippedX() const { return m_flippedX; }                  // mirrors the drawing only
    void setFlippedX(bool flipped) { m_flippedX = flipped; }

    // Look.
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isShown() const;                                           // it and every ancestor visible
    unsigned char getOpacity() const { return m_opacity; }
    void setOpacity(unsigned char opacity) { m_opacity = opacity; }
    const Color3B& getColor() const { return m_color; }
    void setColor(const Color3B& color) { m_color = color; }

    // Drawing order.
    int getLocalZOrder() const { return m_localZOrder; }
    void setLocalZOrder(int z);
    float getGlobalZOrder() const { return m_globalZOrder; }
    void setGlobalZOrder(float z) { m_globalZOrder = z; }

    // Children. addChild refuses (with a log line) a null child or one that already has a parent.
    void addChild(const RefPtr<Node>& child);
    // Every addChild ends here; containers that hold their children elsewhere override it.
    virtual void addChild(const RefPtr<Node>& child, int localZOrder);
    void addChild(const RefPtr<Node>& child, int localZOrder, int tag);
    void addChild(const RefPtr<Node>& child, int localZOrder, const std::string& name);
    void removeChild(Node* child, bool cleanup = true);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    Node* getChildByName(const std::string& name) const;            // direct children only; first match
    // Tests: sees every name asked of getChildByName, to hold the app's lookups against the names a
    // content pack is checked for. Null (the default) sees nothing.
    using NameLookupObserver = void (*)(const std::string& name);
    static void setNameLookupObserver(NameLookupObserver observer);
    Node* getChildByTag(int tag) const;                             // direct children only; first match
    const std::vector<RefPtr<Node>>& getChildren() const { return m_children; }
    std::size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }

    // Stage.
    bool isRunning() const { return m_running; }
    void enterStage();        // called by the parent or the scene runner: onEnter here, then the children
    void leaveStage();        // the children in reverse order, then onExit here
    virtual void cleanup();   // overrides call the base

    // Actions and scheduled callbacks; they run only while the node is on the stage.
    void runAction(const RefPtr<Action>& action);
    void stopAllActions();
    std::size_t getNumberOfRunningActions() const;
    using UpdateCallback = std::function<void(float seconds)>;
    void schedule(const UpdateCallback& callback, const std::string& key);                  // every frame
    void schedule(const UpdateCallback& callback, float interval, const std::string& key);  // every interval seconds
    void scheduleOnce(const UpdateCallback& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // Percentage placement for the layout pass (applyPercentLayout): fractions of the parent's size.
    void setPercentPosition(const Vec2& fractions) { m_percentPosition = fractions; m_usesPercentPosition = true; }
    void setPercentSize(const Size& fractions) { m_percentSize = fractions; m_usesPercentSize = true; }
    bool usesPercentPosition() const { return m_usesPercentPosition; }
    bool usesPercentSize() const { return m_usesPercentSize; }
    const Vec2& getPercentPosition() const { return m_percentPosition; }
    const Size& getPercentSize() const { return m_percentSize; }

    // Geometry.
    AffineTransform nodeToParentTransform() const;
    AffineTransform nodeToWorldTransform() const;
    Rect getBoundingBox() const;           // in the parent's space
    Rect getWorldBoundingBox() const;      // in world (design) space
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;

    Node();

protected:
    ~Node() override;

    // Lifecycle hooks; the defaults do nothing.
    virtual void onEnter() {}
    virtual void onExit() {}

private:
    void insertChild(const RefPtr<Node>& child);
    void detachChild(Node* child, bool cleanup);

    std::string m_name;
    int m_tag { kInvalidTag };
    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_scaleX { 1 };
    float m_scaleY { 1 };
    float m_rotation { 0 };
    bool m_flippedX { false };
    bool m_visible { true };
    unsigned char m_opacity { 255 };
    Color3B m_color;
    int m_localZOrder { 0 };
    float m_globalZOrder { 0 };
    bool m_running { false };
    Node* m_parent { nullptr };
    std::vector<RefPtr<Node>> m_children;
    bool m_usesPercentPosition { false };
    bool m_usesPercentSize { false };
    Vec2 m_percentPosition;
    Size m_percentSize;
};

}
