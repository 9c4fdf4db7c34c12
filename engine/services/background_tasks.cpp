/*
 * Keeps a list of tasks and, at each deliverFinishedWork, polls them and drops those that report
 * their end. The ids given out by add tie the list to remove and to the poll loop. Nothing here is
 * locked, so all calls belong on one thread.
 */
#include "engine/services/background_tasks.h"

#include "engine/base/instance_slot.h"
#include "engine/base/monitor.h"

#include <algorithm>
#include <string>

namespace raro {

BackgroundTasks& BackgroundTasks::shared()
{
    return sharedInstance<BackgroundTasks>([] { return new BackgroundTasks(); }, [](BackgroundTasks* instance) { delete instance; });
}

void BackgroundTasks::destroyInstance()
{
    endInstance<BackgroundTasks>();
}

BackgroundTasks::TaskId BackgroundTasks::add(Task task)
{
    // Counted up before use, so 0 is never given out; being static, it runs on across instances
    // and an old id matches no new task.
    static TaskId lastId = 0;
    m_tasks.push_back({ ++lastId, std::move(task) });
    return lastId;
}

void BackgroundTasks::remove(TaskId id)
{
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [id](const Entry& entry) { return entry.id == id; }), m_tasks.end());
}

void BackgroundTasks::setLockstep(double seconds)
{
    m_lockstepSeconds = seconds;
}

void BackgroundTasks::deliverFinishedWork()
{
    // A poll may add or remove tasks: each is looked up by id before it runs.
    std::vector<TaskId> ids;
    // A task added by a poll is not among these ids and is first polled at the next call.
    for (const Entry& entry : m_tasks)
        ids.push_back(entry.id);
    for (TaskId id : ids) {
        auto found = std::find_if(m_tasks.begin(), m_tasks.end(), [id](const Entry& entry) { return entry.id == id; });
        if (found == m_tasks.end())
            continue;
        // Each task gets the full bound: with 0.5 seconds, three can hold a frame for 1.5.
        if (m_lockstepSeconds > 0 && !found->late && found->task.awaitDue && !found->task.awaitDue(m_lockstepSeconds)) {
            found->late = true;
            Monitor::report("work_late", { { "task", std::string(found->task.name) }, { "seconds", m_lockstepSeconds } });
        }
        // The copy keeps the poll alive should it remove its own task.
        std::function<bool()> poll = found->task.poll;
        if (poll && poll())
            remove(id);
    }
}

}
