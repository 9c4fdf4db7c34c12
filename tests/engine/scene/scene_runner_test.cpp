/*
 * Checks what one frame does and in which order, how scenes are swapped, how frame services come
 * and go, and how a view fits its window. Tests drive the shared runner with stepFrame() and let
 * input, services, scheduler and renderer write into one journal. A scene change is only asked for
 * by a call and takes effect inside a later step. Services are registered by plain pointer, so a
 * test that registers one on its stack has to take it out or let its destructor do so.
 */
#include "engine/scene/scene_runner.h"

#include "engine/services/frame_service.h"
#include "engine/scene/layer.h"
#include "host/frame_services.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;

namespace {

constexpr float kFrame = 1.0f / 60;

class NamedLayer : public Layer {
public:
    // The pointer leads into m_type, so it holds only while the layer lives and the string is
    // unchanged.
    const char* typeName() const override { return m_type.c_str(); }
    std::string m_type = "Screen";
};

// Makes a scene whose screen name is the given type, since the name is taken from the layer inside
// it.
RefPtr<Scene> screen(const std::string& type)
{
    auto scene = Scene::create();
    auto layer = createInitialized<NamedLayer>();
    layer->m_type = type;
    scene->addChild(layer);
    return scene;
}

// Logs each delivery and reports work in flight as the test sets it. The journal is a reference
// and must outlive the service's last delivery.
class JournalService : public FrameService {
public:
    explicit JournalService(std::vector<std::string>& journal) : m_journal(journal) {}
    void deliverFinishedWork() override { m_journal.push_back("service"); }
    bool hasWorkInFlight() const override { return busy; }
    bool busy { false };

private:
    std::vector<std::string>& m_journal;
};

TEST(SceneRunnerTest, AFrameRunsItsStepsInOrderAndReplacesTheSceneAfterInput)
{
    test::EventRecorder events;
    SceneRunner& runner = SceneRunner::shared();
    std::vector<std::string> journal;
    JournalService service(journal);
    runner.addFrameService(&service);

    auto first = screen("First");
    runner.runWithScene(first);
    EXPECT_EQ(runner.getRunningScene(), nullptr); // never immediate
    runner.stepFrame(kFrame);
    ASSERT_EQ(runner.getRunningScene(), first.get());

    // Two taps in one frame: the first asks for a new scene, the second must still meet the old one.
    auto second = screen("Second");
    auto listener = TouchListener::create();
    listener->onTouchBegan = [&](Touch&, Event&) {
        journal.push_back(std::string("input on ") + screenNameOf(runner.getRunningScene()));
        // Asked for twice, once per touch, yet the scene changes once: one "screen" event follows
        // for Second.
        runner.replaceScene(second);
        return false;
    };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(listener, first.get());
    first->schedule([&](float) { journal.push_back("scheduler"); }, "tick");
    runner.setRenderer([&](Scene* scene) { journal.push_back(std::string("draw ") + screenNameOf(scene)); });
    // The earlier step has already logged a delivery, so the journal is emptied to hold just the
    // frame under test.
    journal.clear();
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 1, Vec2());
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 2, Vec2());
    runner.stepFrame(kFrame);

    // Both touches meet First, then services deliver, the scheduler runs, the scene is swapped and
    // the new one is drawn. First still gets its scheduler call in the frame that replaces it.
    EXPECT_EQ(journal, (std::vector<std::string> { "input on First", "input on First", "service", "scheduler", "draw Second" }));
    EXPECT_EQ(runner.getRunningScene(), second.get());
    EXPECT_FALSE(first->isRunning());
    auto screens = events.named("screen");
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1].fields.at("name").asString(), "Second");
    // The service lives on this test's stack, while the runner is shared and goes on after it.
    runner.removeFrameService(&service);
    runner.setRenderer(nullptr); // it holds this test's journal
}

TEST(SceneRunnerTest, AStoppedRenderLoopStillDeliversFinishedWork)
{
    SceneRunner& runner = SceneRunner::shared();
    std::vector<std::string> journal;
    JournalService service(journal);
    runner.addFrameService(&service);
    auto scene = screen("Only");
    runner.runWithScene(scene);
    runner.stepFrame(kFrame);
    scene->schedule([&](float) { journal.push_back("scheduler"); }, "tick");
    // Still pending when the loop stops. The stopped step neither swaps the scene nor runs the
    // scheduler, and the request is kept until the loop starts again.
    runner.replaceScene(screen("Next"));

    runner.stopAnimation();
    journal.clear();
    runner.stepFrame(kFrame);
    EXPECT_EQ(journal, (std::vector<std::string> { "service" }));
    EXPECT_EQ(runner.getRunningScene(), scene.get());

    runner.startAnimation();
    runner.stepFrame(kFrame);
    EXPECT_EQ(screenNameOf(runner.getRunningScene()), "Next");
    service.busy = true;
    // The runner asks its services at the moment of the call, so the changed flag counts without a
    // frame step.
    EXPECT_TRUE(runner.hasWorkInFlight());
    runner.removeFrameService(&service);
    EXPECT_FALSE(runner.hasWorkInFlight());
}

// Deletes another service when its own work is delivered, as a callback tearing a service down would.
class DestroyingService : public FrameService {
public:
    void deliverFinishedWork() override
    {
        ++delivered;
        delete victim;
        // Cleared so that a later delivery deletes null, which does nothing, instead of the same
        // object twice.
        victim = nullptr;
    }
    bool hasWorkInFlight() const override { return false; }
    FrameService* victim { nullptr };
    int delivered { 0 };
};

TEST(SceneRunnerTest, AServiceThatIsDestroyedIsNeverPolledAgainAndARunnerThatGoesFirstLetsItsServicesGo)
{
    std::vector<std::string> journal;
    SceneRunner& runner = SceneRunner::shared();
    auto* gone = new JournalService(journal);
    // Busy on purpose: were the runner still to count this service after its deletion, the answer
    // below would not be false.
    gone->busy = true;
    runner.addFrameService(gone);
    EXPECT_TRUE(runner.hasWorkInFlight());
    delete gone;
    EXPECT_FALSE(runner.hasWorkInFlight());
    runner.stepFrame(kFrame);
    EXPECT_TRUE(journal.empty());

    // Destroyed during the same frame's delivery, before its own turn.
    DestroyingService first;
    first.victim = new JournalService(journal);
    // The order matters: the destroyer is registered first, so its victim is gone before its turn
    // in the same pass. An empty journal shows that the victim delivered nothing.
    runner.addFrameService(&first);
    runner.addFrameService(first.victim);
    runner.stepFrame(kFrame);
    EXPECT_EQ(first.delivered, 1);
    EXPECT_TRUE(journal.empty());
    runner.removeFrameService(&first);

    // The runner is destroyed while it polls a service; the service outlives it.
    {
        JournalService survivor(journal);
        SceneRunner::shared().addFrameService(&survivor);
        // The runner goes while the service is still registered; the service's destructor then
        // runs at the end of this block without it. shared() below makes a new runner that knows
        // nothing of the old registrations.
        SceneRunner::destroyInstance();
        EXPECT_FALSE(SceneRunner::shared().hasWorkInFlight());
    }
    // The new runner starts without the services of the destroyed one, so the host's are plugged
    // in again for whatever runs next.
    sim::plugFrameServices();
}

TEST(SceneRunnerTest, EndFinishesTheFrameThenTheSceneLeavesAndNothingRunsAgain)
{
    test::EventRecorder events;
    SceneRunner& runner = SceneRunner::shared();
    auto scene = screen("Only");
    runner.runWithScene(scene);
    runner.stepFrame(kFrame);
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "tick");
    runner.end();
    runner.stepFrame(kFrame);
    EXPECT_TRUE(runner.hasEnded());
    EXPECT_EQ(runner.getRunningScene(), nullptr);
    EXPECT_FALSE(scene->isRunning());
    runner.stepFrame(kFrame);
    // Zero after both steps: the step that carries out the end already runs no scheduled callback,
    // nor does the one after it.
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(events.eventNames().back(), "quit");
}

TEST(SceneRunnerTest, ScreenNamesComeFromTheSceneOrItsFirstAppLayer)
{
    EXPECT_EQ(screenNameOf(screen("MainMenu").get()), "MainMenu");
    auto plain = Scene::create();
    // A plain Layer gives no name of its own, so the scene falls back to "Scene".
    plain->addChild(Layer::create());
    EXPECT_EQ(screenNameOf(plain.get()), "Scene");
}

// The window size in pixels and the height expected in design units.
struct VisibleCase {
    Size frame;
    float visibleHeight;
};

TEST(ViewTest, FixedWidthKeepsTheWidthAndFollowsTheAspectRatio)
{
    // The height is 1152 * frame height / frame width: 480 by 800 gives 1920 and 1280 by 720 gives
    // 648. The last case shows rounding up, as 1153.152 becomes 1154.
    const VisibleCase cases[] = {
        { Size(720, 1280), 2048 }, { Size(1080, 1920), 2048 }, { Size(480, 800), 1920 },
        { Size(480, 640), 1536 }, { Size(1280, 720), 648 }, { Size(1000, 1001), 1154 },
    };
    for (const auto& row : cases) {
        auto view = View::createWithFrameSize("Raro", row.frame);
        // With a fixed width the design height of 2048 does not limit the result; it is reached
        // only by windows of 9 to 16.
        view->setDesignResolutionSize(1152, 2048, ResolutionPolicy::FixedWidth);
        EXPECT_EQ(view->getVisibleSize(), Size(1152, row.visibleHeight)) << row.frame.width << "x" << row.frame.height;
        // Pixels per design unit, taken from the width alone: 720 / 1152 = 0.625.
        EXPECT_FLOAT_EQ(view->getScale(), row.frame.width / 1152);
    }
}

}
