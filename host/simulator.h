// The desktop host's run: it sets up the platform (writable folder, resources, frame size, the
// simulated Java side, the trace), starts the real AppHost lifecycle and drives the main loop with a
// virtual clock of exactly 1/60 s a frame through a flow script.
#pragma once

#include "engine/render/rasterizer.h"
#include "engine/scene/event_dispatcher.h"
#include "host/flow.h"
#include "host/java_side.h"
#include "host/options.h"
#include "host/run_facts.h"
#include "host/screenshot_writer.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace raro {
class Node;
class Renderer;
class Scene;
}

namespace raro::app {
class AppHost;
}

namespace raro::devserver {
class DemoServer;
}

namespace raro::sim {

class HealthWatch;
class Recorder;
class Trace;
class Window;
struct WindowInput;

// An interrupted run exits 128 + the signal's number (130 for SIGINT, 143 for SIGTERM).
enum class ExitCode { Done = 0, StepFailed = 1, BadInput = 2, TimedOut = 3, Interrupted = 128 };

// How a flow command, or a run of frames, ended.
enum class Outcome { Continue, Failed, Ended, TimedOut, Interrupted };

// Threads that encode --screenshots pictures while the run goes on.
constexpr int kScreenshotWriters = 3;

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    ExitCode run(); // reasons go to standard error and, as the flow_end event, to the trace

    // What flow commands do (host/flow_verbs.cpp).
    Outcome runFrames(long count);
    // Runs frames until done() holds; fails after the given simulated seconds.
    Outcome runUntil(const std::function<bool()>& done, double seconds, const std::string& what, std::string& failure);
    // A touch that begins and ends at the node's centre, then one frame; fails when there is no node.
    Outcome tapAt(Node* node, const std::string& what, std::string& failure);
    // The app's downloader fetches the address into the file while frames run; fails when the
    // download does.
    Outcome download(const std::string& url, const std::string& path, std::string& failure);
    void lifecycle(bool toBackground);
    // The app ends, as its process would, and launches again on the same writable folder; the
    // reason when the Java side cannot be plugged in again.
    Result<void> relaunch();
    // Switches a fault ("none", "reset", "hang", "trickle", "truncate") of the built-in server on a
    // path; the reason when there is no built-in server.
    Result<void> setServerFault(const std::string& path, const std::string& fault);
    // What the run's health watch saw go wrong first; "" while all is well.
    std::string healthFailure() const;
    JavaSide& javaSide() { return *m_javaSide; }
    // What a failing step's message adds about the likely cause.
    const RunFacts& facts() const { return m_facts; }
    // Draws the frame into a PNG and reports it as a screenshot event with its cause ("screen",
    // "command" or "flow_end"); false when it cannot be written.
    bool capture(const std::string& path, const char* cause);

private:
    // The options that can be refused before anything is made: the demo's files, the ad snapshot.
    Result<void> checkOptions();
    Result<void> setUp();
    // What the platform is told before each launch: paths, frame size, the Java side, the network;
    // the reason when the Java side fails.
    Result<void> preparePlatform();
    void launch();
    ExitCode runFlow(const FlowParseResult& flow);
    ExitCode runMonkey();
    void afterFrame();
    // The screenshot event of a picture written (or, for --screenshots, handed to its writers).
    void reportPicture(const std::string& path, const char* cause);
    // A failed run's last frame: into the screenshots folder, else beside the trace file.
    void pictureTheFailure();
    // Tells the app what the person did in the window (and the recorder, first).
    void applyInput(const WindowInput& input);
    void waitForNextFrame();
    void drawFrame();
    Renderer& renderer();
    // The first output that could not be written (a screenshot or the trace); "" while all is well.
    std::string outputFailure() const;
    // Ends the run: one line on standard error unless it completed, the flow_end event, the exit code.
    ExitCode finish(ExitCode code, std::string status, int line, std::string reason, const VariantMap& extra = {});
    // Ends a run that a signal interrupted while the line ran.
    ExitCode finishInterrupted(int line);

    Options m_options;
    std::unique_ptr<Trace> m_trace;
    std::unique_ptr<devserver::DemoServer> m_server; // the built-in server when no --server is given
    std::unique_ptr<app::AppHost> m_app;
    std::unique_ptr<JavaSide> m_javaSide;
    RunFacts m_facts;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<Recorder> m_recorder; // with --record
    // The touches still to come of a wheel's drag, one a frame.
    std::deque<std::pair<TouchPhase, Vec2>> m_gesture;
    PixelRect m_unshown; // drawn since the window last showed the frame
    std::unique_ptr<HealthWatch> m_health; // only when a flow asks for it or the monkey runs
    std::unique_ptr<Renderer> m_healthRenderer; // a small picture, for the watch to see changes
    std::string m_resources;
    const Scene* m_lastPictured { nullptr };
    int m_pictures { 0 };
    std::string m_screenshotFailure; // a picture that could not even be drawn
    ScreenshotWriter m_screenshots { kScreenshotWriters };
    std::thread m_preload; // loads the drawing libraries while a run with screenshots starts
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::chrono::steady_clock::time_point m_nextFrameAt;
    std::string m_timeBoundRanOut;
};

}
