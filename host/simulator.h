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

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    ExitCode run(); // reasons go to standard error

private:
    enum class Outcome { Continue, Failed, Ended, TimedOut };

    bool setUp(std::string& error);
    Outcome execute(const FlowCommand& command, std::string& failure);
    Outcome runFrames(long count);
    // Runs frames until done() holds; fails after the given simulated seconds.
    Outcome runUntil(const std::function<bool()>& done, double seconds, const std::string& what, std::string& failure);
    Outcome tapAt(Node* node, const std::string& what, std::string& failure);
    void lifecycle(bool toBackground);
    void afterFrame();
    Renderer& renderer();
    bool capture(const std::string& path);

    Options m_options;
    std::unique_ptr<Trace> m_trace;
    std::unique_ptr<devserver::DemoServer> m_server; // the built-in server when no --server is given
    std::unique_ptr<app::AppHost> m_app;
    JavaSide m_javaSide;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<Window> m_window;
    const Scene* m_lastPictured { nullptr };
    int m_pictures { 0 };
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_nextFrameAt;
};

}
