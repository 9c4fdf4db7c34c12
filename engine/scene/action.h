// Actions change a node over time; the action manager steps them once per frame (frame step 3,
// after the scheduler's callbacks). All durations are in seconds.
//
//   node->runAction(RepeatForever::create(Sequence::create({ DelayTime::create(0.8f),
//                                                            CallFunc::create([] { ... }) })));
//
// Time that an action does not use when it ends is handed to the next action of a sequence, so a
// sequence of a 0.5 s delay and a call runs the call in the frame in which 0.5 s have passed.
#pragma once

#include "engine/base/ref_counted.h"
#include "engine/scene/sprite_frame.h"

#include <functional>
#include <vector>

namespace raro {

class Node;

class Action : public RefCounted {
public:
    virtual void startWithTarget(Node* target) { m_target = target; }
    virtual void step(float seconds) = 0;
    virtual bool isDone() const = 0;
    virtual void stop() { m_target = nullptr; }
    Node* getTarget() const { return m_target; } // non-owning; the node owns its actions' lifetime

protected:
    Node* m_target { nullptr };
};

// An action with a known duration. advance() reports the time it did not use.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    void startWithTarget(Node* target) override;
    void step(float seconds) override { advance(seconds); }
    bool isDone() const override { return m_started && m_elapsed >= m_duration; }
    // Moves time on; returns the seconds left over once the action has ended (0 while it runs).
    virtual float advance(float seconds);

protected:
    explicit FiniteTimeAction(float duration) : m_duration(duration) {}
    // Called with the progress from 0 to 1 each time time moves on.
    virtual void update(float progress) = 0;

    float m_duration;
    float m_elapsed { 0 };
    bool m_started { false };
};

class DelayTime : public FiniteTimeAction {
public:
    static RefPtr<DelayTime> create(float seconds);

private:
    explicit DelayTime(float seconds) : FiniteTimeAction(seconds) {}
    void update(float) override {}
};

class CallFunc : public FiniteTimeAction {
public:
    static RefPtr<CallFunc> create(std::function<void()> function);
    void startWithTarget(Node* target) override;

private:
    explicit CallFunc(std::function<void()> function) : FiniteTimeAction(0), m_function(std::move(function)) {}
    void update(float progress) override;

    std::function<void()> m_function;
    bool m_called { false };
};

class Sequence : public FiniteTimeAction {
public:
    static RefPtr<Sequence> create(std::vector<RefPtr<FiniteTimeAction>> actions);
    void startWithTarget(Node* target) override;
    float advance(float seconds) override;
    bool isDone() const override { return m_started && m_current >= m_actions.size(); }

private:
    explicit Sequence(std::vector<RefPtr<FiniteTimeAction>> actions, float duration);
    void update(float progress) override;
    float stepChildren(float seconds);

    std::vector<RefPtr<FiniteTimeAction>> m_actions;
    std::size_t m_current { 0 };
};

class RepeatForever : public Action {
public:
    static RefPtr<RepeatForever> create(RefPtr<FiniteTimeAction> inner);
    void startWithTarget(Node* target) override;
    void step(float seconds) override;
    bool isDone() const override { return false; }

private:
    explicit RepeatForever(RefPtr<FiniteTimeAction> inner) : m_inner(std::move(inner)) {}

    RefPtr<FiniteTimeAction> m_inner;
};

// A list of sprite frames shown one after another, each for the same delay.
class Animation : public RefCounted {
public:
    static RefPtr<Animation> create(std::vector<RefPtr<SpriteFrame>> frames, float delayPerFrame);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return m_frames; }
    float getDelayPerFrame() const { return m_delayPerFrame; }
    float getDuration() const { return m_delayPerFrame * static_cast<float>(m_frames.size()); }

private:
    Animation(std::vector<RefPtr<SpriteFrame>> frames, float delay) : m_frames(std::move(frames)), m_delayPerFrame(delay) {}

    std::vector<RefPtr<SpriteFrame>> m_frames;
    float m_delayPerFrame;
};

// Plays an animation once on a sprite: frame i shows from i * delay until (i + 1) * delay.
// On a target that is not a sprite it does nothing.
class Animate : public FiniteTimeAction {
public:
    static RefPtr<Animate> create(RefPtr<Animation> animation);
    void startWithTarget(Node* target) override;
    const Animation& getAnimation() const { return *m_animation; }

private:
    explicit Animate(RefPtr<Animation> animation);
    void update(float progress) override;
    void show(std::size_t index);

    RefPtr<Animation> m_animation;
    std::size_t m_shown { 0 };
};

}
