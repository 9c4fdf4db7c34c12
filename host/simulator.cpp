#include "host/simulator.h"

#include "engine/base/format.h"
#include "engine/base/monitor.h"
#include "engine/render/renderer.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "engine/services/json_text.h"
#include "engine/services/url_opener.h"
#include "host/demo_location.h"
#include "host/flow_verbs.h"
#include "host/frame_services.h"
#include "host/pack_installer.h"
#include "host/scene_dump.h"
#include "host/trace.h"
#include "host/window.h"
#include "tools/cli/command_line.h"
#include "tools/devserver/demo_server.h"
#include "src/app/app_host.h"
#include "src/app/screen_catalog.h"
#include "src/core/app_config.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace raro::sim {

namespace {
constexpr float kFrameSeconds = 1.0f / 60;

// False when the path is no readable regular file.
bool readWholeFile(const std::string& path, std::string& contents)
{
    std::error_code failure;
    if (!std::filesystem::is_regular_file(path, failure))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return true;
}

std::string runningScreen()
{
    return screenNameOf(SceneRunner::shared().getRunningScene());
}
}

Simulator::Simulator(Options options) : m_options(std::move(options)) {}

Simulator::~Simulator()
{
    m_app.reset();
    HttpClient::shared().cancelAll();
    m_server.reset();
    m_window.reset();
    m_renderer.reset();
    m_trace.reset();
}

Renderer& Simulator::renderer()
{
    if (!m_renderer)
        m_renderer = std::make_unique<Renderer>(m_options.frameWidth, m_options.frameHeight);
    return *m_renderer;
}

bool Simulator::capture(const std::string& path)
{
    renderer().draw(SceneRunner::shared().getRunningScene());
    return renderer().savePng(path);
}

void Simulator::afterFrame()
{
    Scene* scene = SceneRunner::shared().getRunningScene();
    if (!m_options.screenshots.empty() && scene && scene != m_lastPictured) {
        m_lastPictured = scene;
        std::string name = format("%03d-%s.png", ++m_pictures, screenNameOf(scene));
        std::string path = (std::filesystem::path(m_options.screenshots) / name).string();
        if (!capture(path) && m_screenshotFailure.empty())
            m_screenshotFailure = "cannot write the screenshot " + path;
    }
    if (!m_window)
        return;
    bool changed = renderer().draw(scene);
    m_window->present(renderer().frame(), changed);
    if (!m_window->pumpEvents())
        SceneRunner::shared().end();
    // Real time: one frame each 1/60 s.
    m_nextFrameAt += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(m_nextFrameAt);
    if (std::chrono::steady_clock::now() > m_nextFrameAt + std::chrono::milliseconds(100))
        m_nextFrameAt = std::chrono::steady_clock::now();
}

bool Simulator::setUp(std::string& error)
{
    FileUtils& files = FileUtils::shared();
    files.setWritablePath(m_options.writable);
    const std::string demo = demoFolder();
    if (demo.empty() && (m_options.resources.empty() || m_options.server.empty())) {
        error = "the demo's files are not beside raro-sim (../share/raro/demo or ../demo); give --resources DIR and --server URL";
        return false;
    }
    files.setBundleRoot(m_options.resources.empty() ? demo + "/resources" : m_options.resources);
    View::setDeviceFrameSize(Size(static_cast<float>(m_options.frameWidth), static_cast<float>(m_options.frameHeight)));
    m_javaSide = makeJavaSide(m_options.java);
    if (!m_javaSide) {
        error = "--java " + m_options.java + " is not available in this build";
        return false;
    }
    if (!m_options.ads.empty()) {
        std::string snapshot, parseError;
        Variant parsed;
        if (!readWholeFile(m_options.ads, snapshot) || !parseJsonText(snapshot, parsed, parseError) || parsed.getType() != Variant::Type::Map) {
            error = "--ads " + m_options.ads + " is not a readable JSON object";
            return false;
        }
        m_javaSide->setAdsSnapshot(snapshot);
    }
    m_javaSide->setInstalledPackages(m_options.installed);
    plugFrameServices();
    if (!m_javaSide->install(error))
        return false;
    // The virtual clock waits a little for the network each frame, so simulated seconds stay
    // close to real ones while transfers run; a window runs in real time already.
    HttpClient::shared().setFrameWait(m_options.window ? 0 : 15);
    UrlOpener::setHandler([](const std::string&) {});
    if (m_options.server.empty()) {
        m_server = std::make_unique<devserver::DemoServer>(demo);
        if (!m_server->start(0)) {
            error = "cannot start the built-in demo server on 127.0.0.1";
            return false;
        }
        app::AppConfig::setServerBaseUrl(m_server->baseUrl());
    } else {
        app::AppConfig::setServerBaseUrl(m_options.server);
    }
    if (!m_options.store.empty())
        app::AppConfig::setStoreBaseUrl(m_options.store);
    return m_options.installPack.empty() || installPack(m_options.installPack, error);
}

void Simulator::lifecycle(bool toBackground)
{
    Monitor::report("lifecycle", { { "hook", toBackground ? "background" : "foreground" } });
    if (toBackground)
        m_app->applicationDidEnterBackground();
    else
        m_app->applicationWillEnterForeground();
}

std::string Simulator::outputFailure() const
{
    if (!m_screenshotFailure.empty())
        return m_screenshotFailure;
    return m_trace && !m_trace->error().empty() ? "cannot write the trace " + m_options.trace + ": " + m_trace->error() : "";
}

Outcome Simulator::runFrames(long count)
{
    SceneRunner& runner = SceneRunner::shared();
    for (long i = 0; i < count; ++i) {
        if (runner.hasEnded())
            return Outcome::Ended;
        if (m_deadline && std::chrono::steady_clock::now() > *m_deadline)
            return Outcome::TimedOut;
        runner.stepFrame(kFrameSeconds);
        afterFrame();
        if (!outputFailure().empty())
            return Outcome::Failed;
    }
    return runner.hasEnded() ? Outcome::Ended : Outcome::Continue;
}

Outcome Simulator::runUntil(const std::function<bool()>& done, double seconds, const std::string& what,
                                       std::string& failure)
{
    long limit = static_cast<long>(seconds * 60 + 0.5);
    for (long frame = 0;; ++frame) {
        if (SceneRunner::shared().hasEnded())
            return Outcome::Ended;
        if (done())
            return Outcome::Continue;
        if (frame >= limit) {
            failure = what + " did not happen within " + cli::numberText(seconds) + " simulated seconds";
            return Outcome::Failed;
        }
        Outcome outcome = runFrames(1);
        if (outcome != Outcome::Continue && outcome != Outcome::Ended)
            return outcome;
    }
}

Outcome Simulator::tapAt(Node* node, const std::string& what, std::string& failure)
{
    if (!node) {
        failure = "no visible node " + what + " in the running screen " + runningScreen();
        return Outcome::Failed;
    }
    Vec2 centre = node->getWorldBoundingBox().center();
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, centre);
    EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, centre);
    return runFrames(1);
}

ExitCode Simulator::finish(ExitCode code, const std::string& status, int line, const std::string& reason)
{
    if (!reason.empty()) {
        if (line > 0)
            std::fprintf(stderr, "raro-sim: %s:%d: %s\n", m_options.flow.c_str(), line, reason.c_str());
        else
            std::fprintf(stderr, "raro-sim: %s\n", reason.c_str());
    }
    Monitor::report("flow_end", { { "status", status }, { "line", line }, { "reason", reason } });
    m_trace->stop(); // flow_end stays the last event
    // A trace that failed on its last line still fails the run.
    if (code == ExitCode::Done && !outputFailure().empty()) {
        std::fprintf(stderr, "raro-sim: %s\n", outputFailure().c_str());
        return ExitCode::StepFailed;
    }
    return code;
}

ExitCode Simulator::run()
{
    // The writable folder first (a trace may be written into it), then the trace, so that every
    // end of the run, a bad flow too, is in it.
    if (!FileUtils::shared().createDirectory(m_options.writable)) {
        std::fprintf(stderr, "raro-sim: cannot create the writable folder %s\n", m_options.writable.c_str());
        return ExitCode::BadInput;
    }
    m_trace = std::make_unique<Trace>(m_options.trace);
    if (!m_trace->error().empty()) {
        std::fprintf(stderr, "raro-sim: cannot write the trace %s: %s\n", m_options.trace.c_str(), m_trace->error().c_str());
        return ExitCode::StepFailed;
    }
    std::string script;
    if (!m_options.flow.empty() && !readWholeFile(m_options.flow, script))
        return finish(ExitCode::BadInput, "failed", 0, "cannot read the flow " + m_options.flow + " (is it a readable file?)");
    FlowParseResult flow = parseFlowScript(script);
    if (!flow.ok)
        return finish(ExitCode::BadInput, "failed", flow.errorLine, flow.error);
    std::string error;
    if (!setUp(error))
        return finish(ExitCode::BadInput, "failed", 0, error);
    if (!m_options.screenshots.empty() && !FileUtils::shared().createDirectory(m_options.screenshots))
        return finish(ExitCode::StepFailed, "failed", 0, "cannot create the screenshots folder " + m_options.screenshots);
    if (auto bound = timeBound(m_options))
        m_deadline = std::chrono::steady_clock::now()
                     + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(*bound));
    if (m_options.window) {
        m_window = std::make_unique<Window>();
        if (!m_window->open(m_options.frameWidth, m_options.frameHeight, error))
            return finish(ExitCode::BadInput, "failed", 0, error);
        m_nextFrameAt = std::chrono::steady_clock::now();
    }

    m_app = std::make_unique<app::AppHost>();
    m_app->initContextAttributes();
    m_app->applicationDidFinishLaunching();

    const std::string timeBoundRanOut = "the time bound of " + cli::numberText(timeBound(m_options).value_or(0)) + " s ran out";
    int lastLine = 0;
    for (std::size_t i = 0; i < flow.commands.size(); ++i) {
        const FlowCommand& command = flow.commands[i];
        Monitor::report("step", { { "line", command.line }, { "command", command.source } });
        std::string failure;
        Outcome outcome = runCommand(*this, command, failure);
        if (outcome == Outcome::Failed)
            return finish(ExitCode::StepFailed, "failed", command.line, failure.empty() ? outputFailure() : failure);
        if (outcome == Outcome::TimedOut)
            return finish(ExitCode::TimedOut, "timeout", command.line, timeBoundRanOut);
        if (!outputFailure().empty())
            return finish(ExitCode::StepFailed, "failed", command.line, outputFailure());
        lastLine = command.line;
        if (outcome == Outcome::Ended) {
            if (i + 1 == flow.commands.size())
                break;
            const FlowCommand& skipped = flow.commands[i + 1];
            return finish(ExitCode::Done, "app_ended", skipped.line,
                          "the app ended itself; line " + std::to_string(skipped.line) + " (" + skipped.source + ") and the rest were skipped");
        }
    }
    // A window stays until it is closed or the app ends itself.
    while (m_window && !SceneRunner::shared().hasEnded()) {
        Outcome outcome = runFrames(1);
        if (outcome == Outcome::TimedOut)
            return finish(ExitCode::TimedOut, "timeout", 0, timeBoundRanOut);
        if (outcome == Outcome::Failed)
            return finish(ExitCode::StepFailed, "failed", 0, outputFailure());
    }
    if (flow.commands.empty())
        return finish(ExitCode::Done, "app_ended", 0, "");
    return finish(ExitCode::Done, "completed", lastLine, "");
}

}
