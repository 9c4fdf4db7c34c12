/*
 * Checks the node tree: order of children, entering and leaving the stage, lookup, cleanup,
 * transforms and visibility. Most tests build a small tree by hand and call enterStage() or
 * leaveStage() themselves, without a scene or runner. Time passes only when a test updates the
 * shared scheduler. A journal that several nodes write into shows the order of lifecycle calls.
 */
#include "engine/scene/node.h"

#include "engine/scene/action.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scheduler.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace raro;

namespace {

// A node that writes its lifecycle calls into a shared journal.
class JournalNode : public Node {
public:
    // The journal is set after creation and both hooks use it unchecked, so nodes must be made
    // here before they enter a stage. The node does not own the journal, which has to outlive its
    // last hook.
    static RefPtr<JournalNode> make(const std::string& name, std::vector<std::string>& journal)
    {
        auto node = createInitialized<JournalNode>();
        node->setName(name);
        node->m_journal = &journal;
        return node;
    }
    void onEnter() override
    {
        Node::onEnter();
        // Written after the base call. If Node::onEnter() itself entered the children, their lines
        // would come before the parent's; the expected order shows that enterStage() does so after
        // this hook returns.
        m_journal->push_back("enter " + getName());
    }
    void onExit() override
    {
        // Written before the base call, yet a parent's line still comes after its children's, so
        // the children have left by the time this hook runs.
        m_journal->push_back("exit " + getName());
        Node::onExit();
    }

private:
    std::vector<std::string>* m_journal { nullptr };
};

std::vector<std::string> childNames(const Node& node)
{
    std::vector<std::string> names;
    for (const auto& child : node.getChildren())
        names.push_back(child->getName());
    return names;
}

TEST(NodeTest, ChildrenAreOrderedByLocalZThenInsertion)
{
    auto parent = Node::create();
    auto named = [](const char* name) {
        auto node = Node::create();
        node->setName(name);
        return node;
    };
    auto a = named("a"), b = named("b"), c = named("c"), d = named("d");
    parent->addChild(a, 1);
    parent->addChild(b, 0);
    parent->addChild(c, 1);
    parent->addChild(d, -1);
    // Lowest z first, and equals in order of arrival: d at -1, b at 0, then a and c, both at 1.
    EXPECT_EQ(childNames(*parent), (std::vector<std::string> { "d", "b", "a", "c" }));
    a->setLocalZOrder(1); // a new z-order counts as a new arrival among equals
    EXPECT_EQ(childNames(*parent), (std::vector<std::string> { "d", "b", "c", "a" }));
    EXPECT_EQ(Node::create()->getTag(), Node::kInvalidTag);
}

TEST(NodeTest, EnterRunsParentFirstAndLeaveRunsChildrenInReverseFirst)
{
    std::vector<std::string> journal;
    auto root = JournalNode::make("root", journal);
    auto first = JournalNode::make("first", journal);
    auto second = JournalNode::make("second", journal);
    auto grandchild = JournalNode::make("grandchild", journal);
    root->addChild(first);
    root->addChild(second);
    // Grandchild is attached last but enters before second, because each branch is finished before
    // the next sibling starts. Leaving is the exact mirror of entering.
    first->addChild(grandchild);
    root->enterStage();
    root->leaveStage();
    EXPECT_EQ(journal, (std::vector<std::string> { "enter root", "enter first", "enter grandchild", "enter second",
                                                   "exit second", "exit grandchild", "exit first", "exit root" }));
    EXPECT_FALSE(grandchild->isRunning());
}

TEST(NodeTest, AddingToARunningParentEntersTheChild)
{
    std::vector<std::string> journal;
    auto root = JournalNode::make("root", journal);
    root->enterStage();
    auto late = JournalNode::make("late", journal);
    // The parent is already on stage, so adding the child enters it at once; removing it makes it
    // leave before the parent link is gone from the test's view.
    root->addChild(late);
    EXPECT_TRUE(late->isRunning());
    root->removeChild(late.get());
    EXPECT_FALSE(late->isRunning());
    EXPECT_EQ(late->getParent(), nullptr);
    EXPECT_EQ(journal.back(), "exit late");
}

TEST(NodeTest, RefusesChildrenThatCannotBeAdded)
{
    raro::test::EventRecorder events;
    auto parent = Node::create();
    auto other = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    // A child that has a parent is not moved: it must be removed first. The refusal leaves both
    // trees as they were.
    other->addChild(child);
    parent->addChild(nullptr);
    parent->addChild(parent);
    EXPECT_EQ(child->getParent(), parent.get());
    EXPECT_EQ(other->getChildrenCount(), 0u);
    // One line for each refusal: a child with a parent, a null child and a node added to itself.
    EXPECT_EQ(events.named("log").size(), 3u);
}

TEST(NodeTest, LooksUpDirectChildrenByNameAndTag)
{
    auto root = Node::create();
    auto child = Node::create();
    auto grandchild = Node::create();
    root->addChild(child, 0, "child");
    child->addChild(grandchild, 0, "deep");
    child->setTag(5);
    EXPECT_EQ(root->getChildByName("child"), child.get());
    // The search does not descend: "deep" is a child of "child", so root does not find it.
    EXPECT_EQ(root->getChildByName("deep"), nullptr);
    EXPECT_EQ(root->getChildByTag(5), child.get());
    EXPECT_EQ(root->getChildByTag(6), nullptr);
}

TEST(NodeTest, CleanupStopsActionsCallbacksAndListeners)
{
    auto root = Node::create();
    auto child = Node::create();
    root->addChild(child);
    // Scheduled callbacks wait while their node is off stage, so without this the first update
    // would not count.
    root->enterStage();
    int calls = 0;
    child->schedule([&](float) { ++calls; }, "tick");
    // An action without an end, so it cannot have finished by itself when the count is zero below.
    child->runAction(RepeatForever::create(DelayTime::create(1)));
    auto listener = KeyboardListener::create();
    EventDispatcher::shared().addListenerWithSceneGraphPriority(listener, child.get());
    Scheduler::shared().update(0.1f);
    ASSERT_EQ(calls, 1);

    root->removeAllChildrenWithCleanup(true);
    Scheduler::shared().update(0.1f);
    EXPECT_EQ(calls, 1);
    // The test still holds the child, so the node is alive and cleanup, not destruction, must have
    // stopped its work.
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    // This is the total in the shared dispatcher, so the test also needs no other listener to be
    // registered.
    EXPECT_EQ(EventDispatcher::shared().listenerCount(), 0u);
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

TEST(NodeTest, ScheduledCallbacksWaitWhileTheNodeIsOffStage)
{
    auto node = Node::create();
    int calls = 0;
    // Scheduling off stage is accepted and kept: the callback begins to run on entering, without
    // being scheduled again.
    node->schedule([&](float) { ++calls; }, "tick");
    Scheduler::shared().update(0.1f);
    EXPECT_EQ(calls, 0);
    node->enterStage();
    Scheduler::shared().update(0.1f);
    EXPECT_EQ(calls, 1);
    node->leaveStage();
    Scheduler::shared().update(0.1f);
    EXPECT_EQ(calls, 1);
}

TEST(NodeTest, WorldTransformAndBoundingBoxFollowAnchorScaleAndParents)
{
    auto parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    auto child = Node::create();
    child->setContentSize(Size(10, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(10, 10);
    child->setScaleX(3);
    parent->addChild(child);

    // The width is 10 * 3 = 30 and the height stays 20. The centre anchor sits at (10, 10), so the
    // corner is 10 - 15 = -5 and 10 - 10 = 0.
    Rect local = child->getBoundingBox();
    EXPECT_FLOAT_EQ(local.minX(), -5);
    EXPECT_FLOAT_EQ(local.minY(), 0);
    EXPECT_FLOAT_EQ(local.size.width, 30);
    EXPECT_FLOAT_EQ(local.size.height, 20);
    // The parent doubles the local box and then shifts it: 100 + 2 * -5 = 90, 50 + 2 * 0 = 50, and
    // 30 by 20 becomes 60 by 40.
    Rect world = child->getWorldBoundingBox();
    EXPECT_FLOAT_EQ(world.minX(), 90);
    EXPECT_FLOAT_EQ(world.minY(), 50);
    EXPECT_FLOAT_EQ(world.size.width, 60);
    EXPECT_FLOAT_EQ(world.size.height, 40);
    // Going to world space and back must return the same point, within rounding.
    Vec2 back = child->convertToNodeSpace(child->convertToWorldSpace(Vec2(3, 4)));
    EXPECT_NEAR(back.x, 3, 1e-4);
    EXPECT_NEAR(back.y, 4, 1e-4);

    child->setRotation(90); // clockwise: the box turns on its side
    // The scaled 30 by 20 becomes 20 by 30. A right angle is not exact in floating point, hence
    // the tolerance.
    Rect turned = child->getBoundingBox();
    EXPECT_NEAR(turned.size.width, 20, 1e-4);
    EXPECT_NEAR(turned.size.height, 30, 1e-4);
}

TEST(NodeTest, ShownNeedsEveryAncestorVisible)
{
    auto root = Node::create();
    auto child = Node::create();
    root->addChild(child);
    EXPECT_TRUE(child->isShown());
    root->setVisible(false);
    // isVisible() reports the node's own flag, which hiding the parent leaves alone.
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(child->isShown());
}

TEST(NodeTest, RemovingSiblingsFromAnEnterHookIsSafe)
{
    class Remover : public Node {
    public:
        void onEnter() override
        {
            Node::onEnter();
            // Runs while the root is still walking its children, and takes away this node as well
            // as its sibling. The walk therefore cannot rely on the child list staying as it was
            // when it began.
            if (getParent())
                getParent()->removeAllChildren();
        }
    };
    auto root = Node::create();
    root->addChild(RefPtr<Node>(new Remover()));
    root->addChild(Node::create());
    root->enterStage();
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

}
