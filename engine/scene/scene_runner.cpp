/*
 * Steps the app one frame at a time and owns the scene on stage. stepFrame() lets input, finished
 * service work, scheduler callbacks and actions run first, and only then applies the scene they
 * may have requested, so a scene is never torn down under the callback that replaced it. Requests
 * wait in m_nextScene, and end() likewise only sets a flag that the end of the frame acts on.
 * Frame services are borrowed pointers tied to the runner in both directions, so adding, removing
 * and destruction keep both sides in step.
 */
#include "engine/scene/scene_runner.h"

#include "engine/base/main_thread.h"
#include "engine/base/instance_slot.h"
#include "engine/base/monitor.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/services/frame_service.h"
#include "engine/scene/scheduler.h"

#include <algorithm>

namespace raro {

SceneRunner& SceneRunner::shared()
{
    return sharedInstance<SceneRunner>([] { return new SceneRunner(); }, [](SceneRunner* runner) {
        // The scene leaves before the scheduler, actions and listeners are cleared, so anything
        // its exit hooks add there is dropped too.
        if (runner->m_runningScene) {
            runner->m_runningScene->leaveStage();
            runner->m_runningScene->cleanup();
        }
        delete runner;
        Scheduler::shared().clear();
        ActionManager::shared().clear();
        EventDispatcher::shared().clear();
    });
}

void SceneRunner::destroyInstance()
{
    endInstance<SceneRunner>();
}

SceneRunner::~SceneRunner()
{
    // The services outlive the runner, so their pointer back to it must go.
    for (FrameService* service : m_services)
        service->setPoller(nullptr);
}

Size SceneRunner::getVisibleSize() const
{
    return m_view ? m_view->getVisibleSize() : View::getDeviceFrameSize();
}

Vec2 SceneRunner::getVisibleOrigin() const
{
    return m_view ? m_view->getVisibleOrigin() : Vec2();
}

void SceneRunner::runWithScene(const RefPtr<Scene>& scene)
{
    replaceScene(scene);
}

void SceneRunner::replaceScene(const RefPtr<Scene>& scene)
{
    RARO_MAIN_THREAD_ONLY();
    // Null is ignored. With several requests before step 4 the last one wins, and the earlier
    // scenes never enter.
    if (scene)
        m_nextScene = scene;
}

void SceneRunner::addFrameService(FrameService* service)
{
    if (!service || std::find(m_services.begin(), m_services.end(), service) != m_services.end())
        return;
    m_services.push_back(service);
    service->setPoller(this);
}

void SceneRunner::removeFrameService(FrameService* service)
{
    auto found = std::find(m_services.begin(), m_services.end(), service);
    if (found == m_services.end())
        return;
    m_services.erase(found);
    service->setPoller(nullptr);
}

bool SceneRunner::hasWorkInFlight() const
{
    return std::any_of(m_services.begin(), m_services.end(), [](FrameService* s) { return s->hasWorkInFlight(); });
}

void SceneRunner::applyPendingScene()
{
    if (!m_nextScene)
        return;
    RefPtr<Scene> next = m_nextScene;
    // Emptied before any hook runs: a replaceScene() made while the old scene leaves or the new
    // one enters is then kept for the next frame instead of being wiped.
    m_nextScene = nullptr;
    if (m_runningScene) {
        m_runningScene->leaveStage();
        m_runningScene->cleanup();
    }
    m_runningScene = next;
    Monitor::report("screen", { { "name", screenNameOf(next.get()) } });
    next->enterStage();
}

void SceneRunner::finishEnd()
{
    // Set first, so a stepFrame() reached from the exit hooks returns at once.
    m_ended = true;
    m_nextScene = nullptr;
    if (m_runningScene) {
        RefPtr<Scene> leaving = m_runningScene;
        leaving->leaveStage();
        leaving->cleanup();
        m_runningScene = nullptr;
    }
    Monitor::report("quit", {});
}

void SceneRunner::stepFrame(float seconds)
{
    RARO_MAIN_THREAD_ONLY();
    if (m_ended)
        return;
    ++m_frameCount;
    for (FrameService* service : m_services)
        service->frameBegins();
    if (m_animating)
        EventDispatcher::shared().dispatchQueuedInput();
    // A callback may destroy a service; one that has left is not polled again.
    auto services = m_services;
    for (FrameService* service : services) {
        if (std::find(m_services.begin(), m_services.end(), service) != m_services.end())
            service->deliverFinishedWork();
    }
    // An end() from input or a service skips the rest of this frame; one from a scheduler callback
    // still lets actions, replacement and drawing finish.
    if (m_animating && !m_endRequested) {
        Scheduler::shared().update(seconds);
        ActionManager::shared().update(seconds);
        applyPendingScene();
        if (m_renderer && m_runningScene)
            m_renderer(m_runningScene.get());
    }
    if (m_endRequested)
        finishEnd();
}

}
