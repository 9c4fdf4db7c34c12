/*
 * Drives the scheduler and the action manager by hand, one fixed step at a time, and checks which
 * callbacks ran, in what order and on which step. The scheduler tests build a Scheduler of their
 * own and use the address of a local int as the target. The action tests share one ActionManager:
 * runAction hands it an action for a node, and time passes for that action when the test calls
 * update. A node has to enter the stage first, or its actions wait.
 */
#include "engine/scene/action.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/scheduler.h"
#include "engine/scene/sprite.h"

#include <gtest/gtest.h>

using namespace raro;

namespace {

constexpr float kFrame = 1.0f / 60;

TEST(SchedulerTest, RunsCallbacksInSchedulingOrderAndKeepsPlaceOnReschedule)
{
    Scheduler scheduler;
    int target = 0;
    std::vector<std::string> order;
    scheduler.schedule([&](float) { order.push_back("a"); }, &target, "a", 0, Scheduler::kRepeatForever, 0, false);
    scheduler.schedule([&](float) { order.push_back("b"); }, &target, "b", 0, Scheduler::kRepeatForever, 0, false);
    // The target already has an entry under "a", so this swaps that entry's callback instead of
    // adding a third at the end. That is why "A" still runs before "b".
    scheduler.schedule([&](float) { order.push_back("A"); }, &target, "a", 0, Scheduler::kRepeatForever, 0, false);
    scheduler.update(kFrame);
    EXPECT_EQ(order, (std::vector<std::string> { "A", "b" }));
}

TEST(SchedulerTest, ChangesDuringAStepTakeEffectAsDocumented)
{
    Scheduler scheduler;
    int target = 0;
    std::vector<std::string> order;
    scheduler.schedule([&](float) {
        order.push_back("first");
        // "second" would have its turn later in this same step, so removing it here must already
        // keep it from running. "late", added during the step, has to wait for the next update.
        scheduler.unschedule(&target, "second");
        scheduler.schedule([&](float) { order.push_back("late"); }, &target, "late", 0, Scheduler::kRepeatForever, 0, false);
    }, &target, "first", 0, 0, 0, false);
    scheduler.schedule([&](float) { order.push_back("second"); }, &target, "second", 0, Scheduler::kRepeatForever, 0, false);
    scheduler.update(kFrame);
    EXPECT_EQ(order, (std::vector<std::string> { "first" }));
    // A repeat count of 0 means a single run, so "first" is gone by now and "late" is alone.
    scheduler.update(kFrame);
    EXPECT_EQ(order, (std::vector<std::string> { "first", "late" }));
}

TEST(SchedulerTest, IntervalsDelaysAndRepeatsCountFrames)
{
    Scheduler scheduler;
    int target = 0;
    int every = 0, once = 0, twice = 0;
    // After the key come the interval, the repeats beyond the first run, and the delay. An
    // interval of 0 runs on every frame, so 0, 1, 0 gives "twice" exactly two calls.
    scheduler.schedule([&](float) { ++every; }, &target, "every", 0.1f, Scheduler::kRepeatForever, 0, false);
    scheduler.schedule([&](float) { ++once; }, &target, "once", 0, 0, 0.5f, false);
    scheduler.schedule([&](float) { ++twice; }, &target, "twice", 0, 1, 0, false);
    for (int frame = 0; frame < 60; ++frame)
        scheduler.update(kFrame);
    // Sixty steps make one second, which holds ten intervals of 0.1. Rounding in the summed float
    // steps may push the tenth call past the last frame, so nine is accepted too.
    EXPECT_GE(every, 9);
    EXPECT_LE(every, 10);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(twice, 2);
    EXPECT_FALSE(scheduler.isScheduled(&target, "once"));
    EXPECT_TRUE(scheduler.isScheduled(&target, "every"));
}

TEST(SchedulerTest, PausedTargetsNeitherRunNorAge)
{
    Scheduler scheduler;
    int target = 0;
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &target, "once", 0, 0, 0.05f, false);
    scheduler.pauseTarget(&target);
    // Ten frames are about 0.167 seconds, well past the delay of 0.05, so a paused target that
    // still aged would fire here or on the first step after the resume.
    for (int frame = 0; frame < 10; ++frame)
        scheduler.update(kFrame);
    EXPECT_EQ(calls, 0);
    scheduler.resumeTarget(&target);
    scheduler.update(kFrame);
    scheduler.update(kFrame);
    EXPECT_EQ(calls, 0);
    // Two frames after the resume give about 0.033 seconds; the third reaches 0.05.
    scheduler.update(kFrame);
    EXPECT_EQ(calls, 1);
}

TEST(ActionTest, SequenceCarriesLeftoverTimeIntoTheNextAction)
{
    auto node = Node::create();
    node->enterStage();
    int calledAtFrame = -1;
    // Declared outside the loop because the callback reads it by reference to note the step it ran
    // in.
    int frame = 0;
    node->runAction(Sequence::create({ DelayTime::create(0.5f), CallFunc::create([&] { calledAtFrame = frame; }) }));
    for (frame = 1; frame <= 40; ++frame)
        ActionManager::shared().update(kFrame);
    // The delay of 0.5 ends with step 30, and the call must happen in that same update; a sequence
    // that began its next action one step later would give 31.
    EXPECT_EQ(calledAtFrame, 30);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST(ActionTest, RepeatForeverRestartsItsSequence)
{
    auto node = Node::create();
    node->enterStage();
    int calls = 0;
    node->runAction(RepeatForever::create(Sequence::create({ DelayTime::create(0.25f), CallFunc::create([&] { ++calls; }) })));
    for (int frame = 0; frame < 60; ++frame)
        ActionManager::shared().update(kFrame);
    // Each round takes 15 steps, so 60 steps hold four. The repeat with everything nested in it
    // counts as one running action.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST(ActionTest, RepeatingAZeroLengthActionRunsOncePerFrame)
{
    auto node = Node::create();
    node->enterStage();
    int calls = 0;
    // A call takes no time, so a repeat that looped until the step's time was used up would never
    // return. One run per update is the rule that ends it.
    node->runAction(RepeatForever::create(CallFunc::create([&] { ++calls; })));
    for (int frame = 0; frame < 5; ++frame)
        ActionManager::shared().update(kFrame);
    EXPECT_EQ(calls, 5);
}

TEST(ActionTest, AnimateShowsEachFrameForItsDelay)
{
    std::vector<RefPtr<SpriteFrame>> frames;
    for (int i = 1; i <= 3; ++i)
        frames.push_back(SpriteFrame::create("pose/" + std::to_string(i) + ".png", "t.png", Rect(0, 0, 10, 10), false, Vec2(), Size(10, 10)));
    auto sprite = Sprite::create();
    sprite->enterStage();
    sprite->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.5f))));
    std::vector<std::string> shown;
    for (int frame = 0; frame < 120; ++frame) {
        // The picture is read before the update, so sample 0 shows that runAction alone puts up
        // the first frame. Each picture lasts 30 steps and is sampled twice; the samples at 90 and
        // 105 fall into the second round.
        if (frame % 15 == 0)
            shown.push_back(sprite->getSpriteFrame()->getName());
        ActionManager::shared().update(kFrame);
    }
    EXPECT_EQ(shown, (std::vector<std::string> { "pose/1.png", "pose/1.png", "pose/2.png", "pose/2.png",
                                                 "pose/3.png", "pose/3.png", "pose/1.png", "pose/1.png" }));
}

TEST(ActionTest, TargetsStepInTheOrderTheyFirstGotAnActionAndATargetThatDiesStepsNoMore)
{
    std::vector<std::string> log;
    std::vector<RefPtr<Node>> nodes;
    for (const char* name : { "a", "b", "c" }) {
        nodes.push_back(Node::create());
        nodes.back()->enterStage();
        nodes.back()->setName(name);
    }
    auto logEveryFrame = [&](Node* node) {
        std::string name = node->getName();
        node->runAction(RepeatForever::create(CallFunc::create([&log, name] { log.push_back(name); })));
    };
    logEveryFrame(nodes[2].get());
    // a's step lets b die: b is not stepped again, in this frame or later.
    nodes[0]->runAction(RepeatForever::create(CallFunc::create([&] {
        log.push_back("a");
        // Drops the reference this test holds, which must be enough to end b: a waiting action may
        // not keep its target alive.
        nodes[1] = nullptr;
    })));
    // Actions were given in the order c, a, b, which differs from the order the nodes were created
    // in and is the one the log must show.
    logEveryFrame(nodes[1].get());
    ActionManager::shared().update(kFrame);
    EXPECT_EQ(log, (std::vector<std::string> { "c", "a" }));

    log.clear();
    // With c stopped and b gone, a keeps its place and the new node is stepped after it.
    nodes[2]->stopAllActions();
    auto late = Node::create();
    late->enterStage();
    late->setName("late");
    logEveryFrame(late.get());
    ActionManager::shared().update(kFrame);
    EXPECT_EQ(log, (std::vector<std::string> { "a", "late" }));
    EXPECT_EQ(late->getNumberOfRunningActions(), 1u);
}

TEST(ActionTest, ActionsOfAnOffStageNodeWait)
{
    auto node = Node::create();
    int calls = 0;
    node->runAction(CallFunc::create([&] { ++calls; }));
    ActionManager::shared().update(kFrame);
    EXPECT_EQ(calls, 0);
    node->enterStage();
    ActionManager::shared().update(kFrame);
    EXPECT_EQ(calls, 1);
}

}
