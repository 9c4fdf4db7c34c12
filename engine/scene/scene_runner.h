// The scene runner owns the stage: the view, the running scene, the frame timing, and the main
// loop's frame. The host calls stepFrame() once per frame; everything the app does happens inside.
//
// One frame, in this order:
//  1. queued input (touches, keys) is dispatched;
//  2. every frame service delivers its finished work (network completions, bridge messages);
//  3. the scheduler runs its callbacks, then actions step;
//  4. a scene replacement requested earlier takes effect: the old scene leaves the stage and is
//     cleaned up, then the new one enters. A replacement is never immediate, so input later in the
//     same frame still reaches the old scene;
//  5. the frame is drawn, when a renderer is attached.
// While the render loop is stopped (stopAnimation) only step 2 runs.
// After end() the frame in progress finishes, the running scene leaves the stage, and no further
// frame runs.
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/ref_counted.h"
#include "engine/scene/scene.h"
#include "engine/scene/view.h"
#include "engine/services/frame_service.h"

#include <functional>
#include <vector>

namespace raro {

class SceneRunner final : public FramePoller {
public:
    static SceneRunner& shared();
    static void destroyInstance(); // tests: drops every scene, callback, action and listener

    View* getView() const { return m_view.get(); }
    void setView(const RefPtr<View>& view) { m_view = view; }

    void setAnimationInterval(float seconds) { m_animationInterval = seconds; }
    float getAnimationInterval() const { return m_animationInterval; }  // seconds per frame
    void setContentScaleFactor(float scale) { m_contentScaleFactor = scale; }
    float getContentScaleFactor() const { return m_contentScaleFactor; } // picture pixels per point
    Size getVisibleSize() const;   // design points; the frame size before a view exists
    Vec2 getVisibleOrigin() const;

    void runWithScene(const RefPtr<Scene>& scene);  // the first scene; takes effect in step 4
    void replaceScene(const RefPtr<Scene>& scene);  // takes effect in step 4 of this or the next frame
    Scene* getRunningScene() const { return m_runningScene.get(); }
    bool hasPendingScene() const { return static_cast<bool>(m_nextScene); }

    void stopAnimation() { m_animating = false; }
    void startAnimation() { m_animating = true; }
    bool isAnimating() const { return m_animating; }

    void end() { m_endRequested = true; }            // orderly end of the main loop
    bool hasEnded() const { return m_ended; }

    // Polled in frame step 2 from now on, after those added before; not owned. The host adds the
    // platform's services; a service that is destroyed removes itself.
    void addFrameService(FrameService* service);
    void removeFrameService(FrameService* service) override;
    bool hasWorkInFlight() const;

    using Renderer = std::function<void(Scene* scene)>;
    void setRenderer(Renderer renderer) { m_renderer = std::move(renderer); }

    void stepFrame(float seconds);
    unsigned long getFrameCount() const { return m_frameCount; } // frames started since the process began

private:
    SceneRunner() = default;
    ~SceneRunner();
    void applyPendingScene();
    void finishEnd();

    RefPtr<View> m_view;
    RefPtr<Scene> m_runningScene;
    RefPtr<Scene> m_nextScene;
    float m_animationInterval { 1.0f / 60 };
    float m_contentScaleFactor { 1 };
    bool m_animating { true };
    bool m_endRequested { false };
    bool m_ended { false };
    unsigned long m_frameCount { 0 };
    std::vector<FrameService*> m_services;
    Renderer m_renderer;
};

}
