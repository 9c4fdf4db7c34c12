// The scheduler runs callbacks of targets (usually nodes) once per frame, every interval, or once
// after a delay. It is stepped by the scene runner in step 3 of every frame.
//
// Ordering guarantees:
//  1. Callbacks run in the order in which they were first scheduled; rescheduling a key that is
//     already scheduled replaces its callback and timing and keeps its place.
//  2. A callback scheduled during a step first runs in the next step.
//  3. A callback unscheduled during a step (even from another callback) does not run again,
//     not even later in the same step.
//  4. An interval callback fires at most once per step, receiving the time since it last fired;
//     a per-frame callback (interval 0) receives the frame's time.
//  5. Callbacks of a paused target do not run and their time does not advance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace raro {

class Scheduler {
public:
    using Callback = std::function<void(float seconds)>;
    static constexpr int kRepeatForever = -1;

    static Scheduler& shared();
    static void destroyInstance(); // tests: ends the instance; the next shared() makes a new one

    // repeat: how many more times after the first run (kRepeatForever: until unscheduled);
    // delay: seconds before the first run (0: the next step, or after one interval for interval > 0).
    void schedule(const Callback& callback, const void* target, const std::string& key, float interval,
                  int repeat, float delay, bool paused);
    void unschedule(const void* target, const std::string& key);
    void unscheduleAll(const void* target);
    bool isScheduled(const void* target, const std::string& key) const;
    void pauseTarget(const void* target);
    void resumeTarget(const void* target);

    void update(float seconds);   // step every live callback once
    void clear();                 // drops every callback (end of the main loop, tests)

private:
    struct Entry {
        const void* target { nullptr };
        std::string key;
        Callback callback;
        float interval { 0 };
        int repeatsLeft { kRepeatForever };
        float delay { 0 };
        float elapsed { 0 };
        bool waitingForDelay { false };
        bool paused { false };
        bool dead { false };
    };

    Entry* find(const void* target, const std::string& key) const;
    void countRun(Entry& entry);

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<const void*> m_pausedTargets;
    bool m_updating { false };
};

}
