// The desktop host's run: it sets up the platform (writable folder, resources, frame size, the
// simulated Java side, the trace), starts the real AppHost lifecycle and drives the main loop with a
// virtual clock of exactly 1/60 s a frame through a flow script.
#pragma once

#include "host/flow.h"
#include "host/java_side.h"
#include "host/options.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

class Trace;
class Window;

enum class ExitCode { Done = 0, StepFailed = 1, BadInput = 2, TimedOut = 3 };

// How a flow command, or a run of frames, ended.
enum class Outcome { Continue, Failed, Ended, TimedOut };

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
    void lifecycle(bool toBackground);
    JavaSide& javaSide() { return *m_javaSide; }
    bool capture(const std::string& path);

private:
    bool setUp(std::string& error);
    void afterFrame();
    Renderer& renderer();
    // The first output that could not be written (a screenshot or the trace); "" while all is well.
    std::string outputFailure() const;
    // Ends the run: one line on standard error unless it completed, the flow_end event, the exit code.
    ExitCode finish(ExitCode code, const std::string& status, int line, const std::string& reason);

    Options m_options;
    std::unique_ptr<Trace> m_trace;
    std::unique_ptr<devserver::DemoServer> m_server; // the built-in server when no --server is given
    std::unique_ptr<app::AppHost> m_app;
    std::unique_ptr<JavaSide> m_javaSide;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<Window> m_window;
    const Scene* m_lastPictured { nullptr };
    int m_pictures { 0 };
    std::string m_screenshotFailure;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::chrono::steady_clock::time_point m_nextFrameAt;
};

}
