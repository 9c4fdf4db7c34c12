// Work that runs on threads of its own reports back on the main thread once a frame, in frame
// step 2 beside finished network work: each task's poll runs every frame until it says the task
// has ended. The main thread never waits for such work, with one exception: a host with a virtual
// clock sets a lockstep bound, and a task whose outcome is due then (awaitDue) is waited for up to
// that bound, so that a repeatable run delivers it in the same frame however busy the machine is;
// one whose wait ran out is reported ("work_late") and is delivered from then on as it comes.
#pragma once

#include "engine/services/frame_service.h"

#include <functional>
#include <vector>

namespace raro {

class BackgroundTasks : public FrameService {
public:
    static BackgroundTasks& shared(); // the host registers it with the scene runner
    static void destroyInstance();

    using TaskId = unsigned long long;
    struct Task {
        // Main thread, once a frame: true when the task has ended (it is then forgotten).
        std::function<bool()> poll;
        // Main thread, in lockstep only: waits up to the given seconds for an outcome that is due
        // now; true when there is none due or it came, false when the wait ran out.
        std::function<bool(double seconds)> awaitDue;
        const char* name { "" }; // for the trace
    };
    TaskId add(Task task);
    // Forgets a task; its poll does not run again.
    void remove(TaskId id);
    void setLockstep(double seconds);

    void deliverFinishedWork() override;
    bool hasWorkInFlight() const override { return !m_tasks.empty(); }

private:
    BackgroundTasks() = default;
    ~BackgroundTasks() override = default;
    struct Entry {
        TaskId id;
        Task task;
        bool late { false };
    };
    std::vector<Entry> m_tasks;
    double m_lockstepSeconds { 0 };
};

}
