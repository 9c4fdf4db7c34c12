/*
 * Steps actions in real seconds and passes unused time along, so chained actions lose none of a
 * frame. FiniteTimeAction::advance() moves the elapsed time on, calls update() with the progress
 * and returns the seconds it did not need. Sequence feeds that rest to its next child, and
 * RepeatForever feeds it to the next round of its inner action. Starting an action resets its
 * progress, which lets the same object run again.
 */
#include "engine/scene/action.h"

#include "engine/scene/sprite.h"

#include <algorithm>

namespace raro {

namespace {
// Frame times are floats; a sum of frames that should land exactly on a boundary may fall a hair
// short of it. Within this much the boundary counts as reached.
constexpr float kTimeEpsilon = 1e-5f;
}

void FiniteTimeAction::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    m_elapsed = 0;
    m_started = true;
}

float FiniteTimeAction::advance(float seconds)
{
    if (!m_started)
        startWithTarget(m_target);
    // With a duration of 0.5, 0.45 elapsed and a step of 0.1, 0.05 is used and 0.05 is returned.
    float remaining = std::max(0.0f, m_duration - m_elapsed);
    float used = std::min(seconds, remaining);
    m_elapsed += used;
    // Snapping to the exact duration lets isDone() compare without a tolerance of its own.
    if (m_duration - m_elapsed <= kTimeEpsilon)
        m_elapsed = m_duration;
    // A zero duration counts as complete at once, which also avoids a division by zero.
    update(m_duration > 0 ? std::min(1.0f, m_elapsed / m_duration) : 1.0f);
    return m_elapsed >= m_duration ? seconds - used : 0.0f;
}

RefPtr<DelayTime> DelayTime::create(float seconds)
{
    return RefPtr<DelayTime>(new DelayTime(std::max(0.0f, seconds)));
}

RefPtr<CallFunc> CallFunc::create(std::function<void()> function)
{
    return RefPtr<CallFunc>(new CallFunc(std::move(function)));
}

void CallFunc::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    m_called = false;
}

void CallFunc::update(float)
{
    if (m_called)
        return;
    // Set before the call, so a function that leads back here does not run twice for one start.
    m_called = true;
    if (m_function)
        m_function();
}

namespace {
float totalDuration(const std::vector<RefPtr<FiniteTimeAction>>& actions)
{
    float total = 0;
    for (const auto& action : actions)
        total += action ? action->getDuration() : 0;
    return total;
}
}

RefPtr<Sequence> Sequence::create(std::vector<RefPtr<FiniteTimeAction>> actions)
{
    // Null entries are dropped here because stepChildren() calls its children without checking
    // them.
    actions.erase(std::remove(actions.begin(), actions.end(), RefPtr<FiniteTimeAction>()), actions.end());
    float duration = totalDuration(actions);
    return RefPtr<Sequence>(new Sequence(std::move(actions), duration));
}

Sequence::Sequence(std::vector<RefPtr<FiniteTimeAction>> actions, float duration)
    : FiniteTimeAction(duration)
    , m_actions(std::move(actions))
{
}

void Sequence::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    m_current = 0;
    if (!m_actions.empty())
        m_actions[0]->startWithTarget(target);
}

void Sequence::update(float)
{
    // Children are stepped with real seconds in advance(), not with the sequence's own progress.
}

float Sequence::advance(float seconds)
{
    if (!m_started)
        startWithTarget(m_target);
    float left = stepChildren(seconds);
    m_elapsed += seconds - left;
    return left;
}

float Sequence::stepChildren(float seconds)
{
    // One step can finish several children: delays of 0.1 and 0.2 given 0.25 leave 0.15 for the
    // second, which keeps running, so 0 is returned.
    while (m_current < m_actions.size()) {
        float left = m_actions[m_current]->advance(seconds);
        if (!m_actions[m_current]->isDone())
            return 0;
        ++m_current;
        if (m_current < m_actions.size())
            m_actions[m_current]->startWithTarget(m_target);
        seconds = left;
    }
    return seconds;
}

RefPtr<RepeatForever> RepeatForever::create(RefPtr<FiniteTimeAction> inner)
{
    return inner ? RefPtr<RepeatForever>(new RepeatForever(std::move(inner))) : nullptr;
}

void RepeatForever::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void RepeatForever::step(float seconds)
{
    // With an inner length of 0.5 and a step of 1.2, two rounds end and the third begins with 0.2.
    float left = m_inner->advance(seconds);
    // A zero-length inner action restarts once per frame, never in a loop within one frame.
    while (m_inner->isDone()) {
        // The restart comes before the exit test, so the inner action is ready for the next frame
        // even when no time is left.
        m_inner->startWithTarget(m_target);
        if (m_inner->getDuration() <= 0 || left <= 0)
            break;
        left = m_inner->advance(left);
    }
}

RefPtr<Animation> Animation::create(std::vector<RefPtr<SpriteFrame>> frames, float delayPerFrame)
{
    return RefPtr<Animation>(new Animation(std::move(frames), std::max(0.0f, delayPerFrame)));
}

RefPtr<Animate> Animate::create(RefPtr<Animation> animation)
{
    return animation ? RefPtr<Animate>(new Animate(std::move(animation))) : nullptr;
}

// The base class is initialised first, so the duration is read before the pointer is moved into
// the member.
Animate::Animate(RefPtr<Animation> animation)
    : FiniteTimeAction(animation->getDuration())
    , m_animation(std::move(animation))
{
}

void Animate::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    show(0);
}

void Animate::show(std::size_t index)
{
    m_shown = index;
    auto* sprite = dynamic_cast<Sprite*>(m_target);
    const auto& frames = m_animation->getFrames();
    if (sprite && index < frames.size())
        sprite->setSpriteFrame(frames[index]);
}

void Animate::update(float)
{
    const auto& frames = m_animation->getFrames();
    // Without frames, size() - 1 would wrap around; without a delay, the division would be by
    // zero.
    if (frames.empty() || m_animation->getDelayPerFrame() <= 0)
        return;
    // With four frames of 0.1 s, 0.25 elapsed gives index 2, and the full 0.4 gives 4, which is
    // cut to 3.
    auto index = static_cast<std::size_t>((m_elapsed + kTimeEpsilon) / m_animation->getDelayPerFrame());
    index = std::min(index, frames.size() - 1);
    if (index != m_shown)
        show(index);
}

}
