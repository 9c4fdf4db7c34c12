/*
 * Keeps timed callbacks in one list in the order they were first scheduled, identified by target
 * and key, and walks it once per update(). Callbacks may schedule, unschedule or clear while the
 * walk is under way, so removal only marks an entry dead; update() erases the dead ones after its
 * loop. Paused targets are remembered apart from the entries, so that a callback scheduled later
 * for such a target starts paused as well.
 */
#include "engine/scene/scheduler.h"

#include "engine/base/main_thread.h"
#include "engine/base/instance_slot.h"

#include <algorithm>

namespace raro {

Scheduler& Scheduler::shared()
{
    return sharedInstance<Scheduler>([] { return new Scheduler(); }, [](Scheduler* instance) { delete instance; });
}

void Scheduler::destroyInstance()
{
    endInstance<Scheduler>();
}

Scheduler::Entry* Scheduler::find(const void* target, const std::string& key) const
{
    for (const auto& entry : m_entries) {
        // Dead entries are passed over, so a key unscheduled and scheduled again within one step
        // gets a new entry at the end of the list.
        if (!entry->dead && entry->target == target && entry->key == key)
            return entry.get();
    }
    return nullptr;
}

void Scheduler::schedule(const Callback& callback, const void* target, const std::string& key, float interval,
                         int repeat, float delay, bool paused)
{
    RARO_MAIN_THREAD_ONLY();
    Entry* entry = find(target, key);
    if (!entry) {
        m_entries.push_back(std::make_unique<Entry>());
        entry = m_entries.back().get();
        entry->target = target;
        entry->key = key;
    }
    entry->callback = callback;
    entry->interval = std::max(0.0f, interval);
    entry->repeatsLeft = repeat;
    entry->delay = std::max(0.0f, delay);
    entry->elapsed = 0;
    // Without a delay the entry goes straight to its interval timing, or runs on each step when
    // the interval is 0.
    entry->waitingForDelay = delay > 0;
    bool targetPaused = std::find(m_pausedTargets.begin(), m_pausedTargets.end(), target) != m_pausedTargets.end();
    entry->paused = paused || targetPaused;
}

void Scheduler::unschedule(const void* target, const std::string& key)
{
    if (Entry* entry = find(target, key))
        entry->dead = true;
}

void Scheduler::unscheduleAll(const void* target)
{
    for (auto& entry : m_entries) {
        if (entry->target == target)
            entry->dead = true;
    }
    m_pausedTargets.erase(std::remove(m_pausedTargets.begin(), m_pausedTargets.end(), target), m_pausedTargets.end());
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const
{
    return find(target, key) != nullptr;
}

void Scheduler::pauseTarget(const void* target)
{
    if (std::find(m_pausedTargets.begin(), m_pausedTargets.end(), target) == m_pausedTargets.end())
        m_pausedTargets.push_back(target);
    for (auto& entry : m_entries) {
        if (entry->target == target)
            entry->paused = true;
    }
}

void Scheduler::resumeTarget(const void* target)
{
    m_pausedTargets.erase(std::remove(m_pausedTargets.begin(), m_pausedTargets.end(), target), m_pausedTargets.end());
    for (auto& entry : m_entries) {
        // This also starts entries that were scheduled with paused set, even if pauseTarget() was
        // never called.
        if (entry->target == target)
            entry->paused = false;
    }
}

void Scheduler::countRun(Entry& entry)
{
    // With repeat 2 the callback runs three times: the count goes 2, 1, 0, and the run that finds
    // 0 marks the entry dead.
    if (entry.repeatsLeft == kRepeatForever)
        return;
    if (entry.repeatsLeft == 0)
        entry.dead = true;
    else
        --entry.repeatsLeft;
}

void Scheduler::update(float seconds)
{
    RARO_MAIN_THREAD_ONLY();
    // Taken before the loop, so entries appended by callbacks wait for the next step.
    const std::size_t count = m_entries.size();
    m_updating = true;
    for (std::size_t i = 0; i < count && i < m_entries.size(); ++i) {
        Entry* entry = m_entries[i].get();
        if (entry->dead || entry->paused)
            continue;
        entry->elapsed += seconds;
        float since = 0;
        if (entry->waitingForDelay) {
            if (entry->elapsed < entry->delay)
                continue;
            since = entry->elapsed;
            // The overshoot is dropped: with a delay of 0.5 and steps of 0.3 the callback runs on
            // the second step, receives 0.6, and its interval starts from 0.
            entry->elapsed = 0;
            entry->waitingForDelay = false;
        } else if (entry->interval <= 0) {
            since = seconds;
            entry->elapsed = 0;
        } else {
            if (entry->elapsed < entry->interval)
                continue;
            since = entry->elapsed;
            // Subtracting instead of zeroing keeps the average rate: with interval 1 and steps of
            // 0.75 it fires on the second step, and the 0.5 carried over lets it fire on the
            // third. A long step still fires once and leaves the rest for later steps.
            entry->elapsed -= entry->interval;
        }
        // Counted before the call, so a callback that schedules its own key during its last run
        // gets a fresh entry instead of reviving one about to be erased.
        countRun(*entry);
        // Copied: the callback may reschedule its own key, which replaces the stored one.
        Callback callback = entry->callback;
        callback(since);
    }
    m_updating = false;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->dead; }),
                    m_entries.end());
}

void Scheduler::clear()
{
    if (m_updating) {
        // Emptying the list here would let entries scheduled afterwards take indices the running
        // loop has yet to visit, and run in the same step.
        for (auto& entry : m_entries)
            entry->dead = true;
    } else {
        m_entries.clear();
    }
    m_pausedTargets.clear();
}

}
