/*
 * Checks who is asked about a touch or key, in what order, and when the asking stops. A helper
 * puts nodes into a running scene, and listeners attached to those nodes write what they receive
 * into a log. Touches are queued and reach the listeners during the next stepped frame, while keys
 * are dispatched at once. The scene runner and dispatcher are shared between tests, so a test that
 * counts listeners starts from the count it finds.
 */
#include "engine/scene/event_dispatcher.h"

#include "engine/scene/scene_runner.h"

#include <gtest/gtest.h>

using namespace raro;

namespace {

constexpr float kFrame = 1.0f / 60;

// A running scene holding the given nodes, front-most last.
RefPtr<Scene> stage(const std::vector<RefPtr<Node>>& nodes)
{
    auto scene = Scene::create();
    for (const auto& node : nodes)
        scene->addChild(node);
    // The runner takes up a scene during a frame, not in this call, so one step is needed before
    // its nodes are on stage and their listeners can be asked.
    SceneRunner::shared().runWithScene(scene);
    SceneRunner::shared().stepFrame(kFrame);
    return scene;
}

RefPtr<Node> named(const std::string& name, int z = 0)
{
    auto node = Node::create();
    node->setName(name);
    node->setLocalZOrder(z);
    return node;
}

// Attaches a listener that logs each phase it receives. The name is copied now, so renaming the
// node later does not change what this listener writes. The log is held by reference and must
// still exist whenever the listener is called.
RefPtr<TouchListener> recordingTouchListener(Node* node, std::vector<std::string>& log, bool claim, bool swallow)
{
    auto listener = TouchListener::create();
    listener->swallowTouches = swallow;
    std::string name = node->getName();
    listener->onTouchBegan = [&log, name, claim](Touch&, Event&) {
        log.push_back(name + " began");
        return claim;
    };
    listener->onTouchEnded = [&log, name](Touch&, Event&) { log.push_back(name + " ended"); };
    listener->onTouchCancelled = [&log, name](Touch&, Event&) { log.push_back(name + " cancelled"); };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(listener, node);
    return listener;
}

// Sends one whole touch at a fixed point. The shared id 1 ties the end to the beginning, and both
// are delivered in order by the one frame step. The recording listeners ignore the location, so
// the point does not decide who claims.
void tap()
{
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 1, Vec2(5, 5));
    EventDispatcher::shared().queueTouch(TouchPhase::Ended, 1, Vec2(5, 5));
    SceneRunner::shared().stepFrame(kFrame);
}

TEST(EventDispatcherTest, FrontMostSwallowingClaimerTakesTheTouch)
{
    // Front is added before middle, yet z 5 puts it ahead of the nodes at z 0. It claims and
    // swallows, so the other two are not asked.
    auto back = named("back"), front = named("front", 5), middle = named("middle");
    auto scene = stage({ back, front, middle });
    std::vector<std::string> log;
    recordingTouchListener(back.get(), log, true, true);
    recordingTouchListener(middle.get(), log, true, true);
    recordingTouchListener(front.get(), log, true, true);
    tap();
    EXPECT_EQ(log, (std::vector<std::string> { "front began", "front ended" }));
}

TEST(EventDispatcherTest, DecliningOrNonSwallowingListenersLetTheTouchThrough)
{
    auto back = named("back"), middle = named("middle"), front = named("front");
    auto scene = stage({ back, middle, front });
    std::vector<std::string> log;
    recordingTouchListener(back.get(), log, true, false);
    recordingTouchListener(middle.get(), log, true, false);
    // Swallowing counts only together with a claim: front declines, so the touch goes on although
    // its swallow flag is set. Middle and back both claim without swallowing, so both also hear
    // the end, and front does not.
    recordingTouchListener(front.get(), log, false, true);
    tap();
    EXPECT_EQ(log, (std::vector<std::string> { "front began", "middle began", "back began", "middle ended", "back ended" }));
}

TEST(EventDispatcherTest, ChildrenAreInFrontOfTheirParentsAndNegativeZBehind)
{
    auto parent = named("parent");
    auto child = named("child");
    auto under = named("under", -1);
    parent->addChild(child);
    parent->addChild(under);
    auto scene = stage({ parent });
    std::vector<std::string> log;
    recordingTouchListener(parent.get(), log, false, false);
    recordingTouchListener(under.get(), log, false, false);
    // Registered as parent, under, child but asked as child, parent, under. That is neither the
    // order of registration nor its reverse, so the order has to come from the tree.
    recordingTouchListener(child.get(), log, false, false);
    tap();
    EXPECT_EQ(log, (std::vector<std::string> { "child began", "parent began", "under began" }));
}

TEST(EventDispatcherTest, GlobalZOrderComesBeforeTheTree)
{
    auto low = named("low"), high = named("high");
    high->setGlobalZOrder(-1);
    auto scene = stage({ high, low });
    std::vector<std::string> log;
    recordingTouchListener(high.get(), log, false, false);
    recordingTouchListener(low.get(), log, false, false);
    tap();
    EXPECT_EQ(log, (std::vector<std::string> { "low began", "high began" }));
}

TEST(EventDispatcherTest, KeyboardListenersCanStopAnEvent)
{
    auto back = named("back"), front = named("front");
    auto scene = stage({ back, front });
    std::vector<std::string> log;
    // Adds a listener that logs the key as a number and, if told to, stops the event for the nodes
    // behind.
    auto add = [&](Node* node, bool stop) {
        auto listener = KeyboardListener::create();
        std::string name = node->getName();
        listener->onKeyReleased = [&log, name, stop](KeyCode code, Event& event) {
            log.push_back(name + " " + std::to_string(static_cast<int>(code)));
            if (stop)
                event.stopPropagation();
        };
        EventDispatcher::shared().addListenerWithSceneGraphPriority(listener, node);
    };
    add(back.get(), false);
    add(front.get(), false);
    // The false argument means a release, which is why onKeyReleased hears it. No frame step is
    // needed for keys.
    EventDispatcher::shared().dispatchKey(KeyCode::Back, false);
    // Front's first listener has to go before the stopping one is added, or front would log twice.
    // The first dispatch gives "front 6", "back 6"; the second ends at "front 6".
    EventDispatcher::shared().removeListenersForNode(front.get());
    add(front.get(), true);
    EventDispatcher::shared().dispatchKey(KeyCode::Back, false);
    EXPECT_EQ(log, (std::vector<std::string> { "front 6", "back 6", "front 6" }));
}

TEST(EventDispatcherTest, ListenersOfNodesOffStageOrRemovedDuringDispatchAreNotAsked)
{
    auto first = named("first"), second = named("second");
    auto scene = stage({ first, second });
    auto offStage = named("off");
    std::vector<std::string> log;
    // This listener would claim if asked, but its node was never added to the scene.
    recordingTouchListener(offStage.get(), log, true, false);
    auto remover = TouchListener::create();
    remover->onTouchBegan = [&](Touch&, Event&) {
        log.push_back("second began");
        // Second is in front, so it runs before first has had its turn. The test's own reference
        // keeps the node alive; what changes is that it is no longer on stage.
        first->removeFromParent();
        // Declining lets the touch travel on, so first's silence comes from its removal and not
        // from a swallowed touch.
        return false;
    };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(remover, second.get());
    recordingTouchListener(first.get(), log, true, false);
    tap();
    EXPECT_EQ(log, (std::vector<std::string> { "second began" }));
}

TEST(EventDispatcherTest, ListenersOfANodeAreRemovedOneAtATimeOrAllWithTheNode)
{
    auto shared = named("shared"), other = named("other");
    auto scene = stage({ shared, other });
    std::vector<std::string> log;
    // Counting from here keeps the test independent of listeners that other tests left in the
    // shared dispatcher.
    const std::size_t before = EventDispatcher::shared().listenerCount();
    auto first = recordingTouchListener(shared.get(), log, false, false);
    // Renamed between the two registrations, so the log tells the node's listeners apart: the
    // first writes "shared", the second "shared 2".
    shared->setName("shared 2");
    recordingTouchListener(shared.get(), log, false, false);
    recordingTouchListener(other.get(), log, false, false);
    EXPECT_EQ(EventDispatcher::shared().listenerCount(), before + 3);

    EventDispatcher::shared().removeListener(first.get());
    EventDispatcher::shared().removeListener(first.get()); // a second removal changes nothing
    EXPECT_EQ(EventDispatcher::shared().listenerCount(), before + 2);
    tap();
    EXPECT_EQ(log, (std::vector<std::string> { "other began", "shared 2 began" }));

    log.clear();
    // The scene's reference must go as well as the test's own, or the node would live on and keep
    // its listener.
    shared->removeFromParent();
    shared = nullptr; // the node dies and takes its remaining listener with it
    EXPECT_EQ(EventDispatcher::shared().listenerCount(), before + 1);
    tap();
    EXPECT_EQ(log, (std::vector<std::string> { "other began" }));
}

TEST(EventDispatcherTest, MovesAndEndsGoOnlyToClaimersAndStrayEndsAreIgnored)
{
    auto node = named("node");
    auto scene = stage({ node });
    std::vector<Vec2> moves;
    int ends = 0;
    auto listener = TouchListener::create();
    listener->onTouchBegan = [](Touch&, Event&) { return true; };
    listener->onTouchMoved = [&](Touch& touch, Event&) { moves.push_back(touch.location); };
    listener->onTouchEnded = [&](Touch& touch, Event&) {
        ++ends;
        // The start stays at (0, 0) although the touch has moved to (3, 4) by now.
        EXPECT_EQ(touch.startLocation, Vec2(0, 0));
    };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(listener, node.get());
    auto& dispatcher = EventDispatcher::shared();
    // No touch 9 has begun, so this end has no claimer and is dropped.
    dispatcher.queueTouch(TouchPhase::Ended, 9, Vec2(1, 1));
    dispatcher.queueTouch(TouchPhase::Began, 1, Vec2(0, 0));
    dispatcher.queueTouch(TouchPhase::Moved, 1, Vec2(3, 4));
    dispatcher.queueTouch(TouchPhase::Ended, 1, Vec2(3, 4));
    // Touch 1 is already over after the end before it, so a repeated end does not raise the count
    // to 2.
    dispatcher.queueTouch(TouchPhase::Ended, 1, Vec2(3, 4));
    SceneRunner::shared().stepFrame(kFrame);
    EXPECT_EQ(moves, (std::vector<Vec2> { Vec2(3, 4) }));
    EXPECT_EQ(ends, 1);
}

}
