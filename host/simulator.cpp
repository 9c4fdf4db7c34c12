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
#include "host/frame_services.h"
#include "host/pack_installer.h"
#include "host/scene_dump.h"
#include "host/trace.h"
#include "host/window.h"
#include "tools/devserver/demo_server.h"
#include "src/app/app_host.h"
#include "src/app/screen_catalog.h"
#include "src/core/app_config.h"
#include "src/core/view_manager.h"
#include "src/popups/popup_factory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef RARO_DEFAULT_RESOURCES
#define RARO_DEFAULT_RESOURCES ""
#endif
#ifndef RARO_DEMO_DIR
#define RARO_DEMO_DIR ""
#endif

namespace raro::sim {

namespace {
constexpr float kFrameSeconds = 1.0f / 60;
constexpr int kDragDefaultFrames = 10;
constexpr double kDefaultWaitSeconds = 30;

bool readWholeFile(const std::string& path, std::string& contents)
{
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
        capture((std::filesystem::path(m_options.screenshots) / name).string());
    }
    if (!m_window)
        return;
    renderer().draw(scene);
    m_window->present(renderer().surface());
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
    if (!files.createDirectory(m_options.writable)) {
        error = "cannot create the writable folder " + m_options.writable;
        return false;
    }
    files.setWritablePath(m_options.writable);
    files.setBundleRoot(m_options.resources.empty() ? RARO_DEFAULT_RESOURCES : m_options.resources);
    View::setDeviceFrameSize(Size(static_cast<float>(m_options.frameWidth), static_cast<float>(m_options.frameHeight)));

    m_trace = std::make_unique<Trace>(m_options.trace);
    if (!m_trace->isOpen()) {
        error = "cannot write the trace " + m_options.trace;
        return false;
    }
    if (!m_options.ads.empty()) {
        std::string snapshot, parseError;
        Variant parsed;
        if (!readWholeFile(m_options.ads, snapshot) || !parseJsonText(snapshot, parsed, parseError) || parsed.getType() != Variant::Type::Map) {
            error = "--ads " + m_options.ads + " is not a readable JSON object";
            return false;
        }
        m_javaSide.setAdsSnapshot(snapshot);
    }
    m_javaSide.setInstalledPackages(m_options.installed);
    plugFrameServices();
    m_javaSide.install();
    // The virtual clock waits a little for the network each frame, so simulated seconds stay
    // close to real ones while transfers run; a window runs in real time already.
    HttpClient::shared().setFrameWait(m_options.window ? 0 : 15);
    UrlOpener::setHandler([](const std::string&) {});
    if (m_options.server.empty()) {
        m_server = std::make_unique<devserver::DemoServer>(RARO_DEMO_DIR);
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

Simulator::Outcome Simulator::runFrames(long count)
{
    SceneRunner& runner = SceneRunner::shared();
    for (long i = 0; i < count; ++i) {
        if (runner.hasEnded())
            return Outcome::Ended;
        if (std::chrono::steady_clock::now() > m_deadline)
            return Outcome::TimedOut;
        runner.stepFrame(kFrameSeconds);
        afterFrame();
    }
    return runner.hasEnded() ? Outcome::Ended : Outcome::Continue;
}

Simulator::Outcome Simulator::runUntil(const std::function<bool()>& done, double seconds, const std::string& what,
                                       std::string& failure)
{
    long limit = static_cast<long>(seconds * 60 + 0.5);
    for (long frame = 0;; ++frame) {
        if (SceneRunner::shared().hasEnded())
            return Outcome::Ended;
        if (done())
            return Outcome::Continue;
        if (frame >= limit) {
            failure = what + " did not happen within " + doubleToText(seconds) + " simulated seconds";
            return Outcome::Failed;
        }
        Outcome outcome = runFrames(1);
        if (outcome != Outcome::Continue && outcome != Outcome::Ended)
            return outcome;
    }
}

Simulator::Outcome Simulator::tapAt(Node* node, const std::string& what, std::string& failure)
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

Simulator::Outcome Simulator::execute(const FlowCommand& command, std::string& failure)
{
    SceneRunner& runner = SceneRunner::shared();
    Scene* scene = runner.getRunningScene();
    const auto& n = command.numbers;
    switch (command.verb) {
    case FlowVerb::Frames:
        return runFrames(static_cast<long>(n[0]));
    case FlowVerb::WaitScreen:
        return runUntil([&] { return runningScreen() == command.text; }, n.empty() ? kDefaultWaitSeconds : n[0],
                        "screen " + command.text, failure);
    case FlowVerb::WaitIdle:
        return runUntil([&] { return !runner.hasWorkInFlight(); }, n.empty() ? kDefaultWaitSeconds : n[0],
                        "idle network", failure);
    case FlowVerb::Tap:
        return tapAt(frontMostShown(scene, [&](const Node& node) { return node.getName() == command.text; }),
                     "named '" + command.text + "'", failure);
    case FlowVerb::TapTag: {
        int tag = static_cast<int>(n[0]);
        return tapAt(frontMostShown(scene, [&](const Node& node) { return node.getTag() == tag; }),
                     "with tag " + std::to_string(tag), failure);
    }
    case FlowVerb::Touch: {
        Vec2 point(static_cast<float>(n[0]), static_cast<float>(n[1]));
        EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, point);
        EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, point);
        return runFrames(1);
    }
    case FlowVerb::Drag: {
        Vec2 from(static_cast<float>(n[0]), static_cast<float>(n[1]));
        Vec2 to(static_cast<float>(n[2]), static_cast<float>(n[3]));
        int steps = n.size() > 4 ? static_cast<int>(n[4]) : kDragDefaultFrames;
        EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, from);
        Outcome outcome = runFrames(1);
        for (int i = 1; i <= steps && outcome == Outcome::Continue; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            EventDispatcher::shared().queueTouch(TouchPhase::Moved, 0, from + (to - from) * t);
            outcome = runFrames(1);
        }
        if (outcome != Outcome::Continue)
            return outcome;
        EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, to);
        return runFrames(1);
    }
    case FlowVerb::Back:
    case FlowVerb::Key: {
        auto code = command.verb == FlowVerb::Back ? KeyCode::Back : static_cast<KeyCode>(static_cast<int>(n[0]));
        EventDispatcher::shared().queueKey(code, true);
        EventDispatcher::shared().queueKey(code, false);
        return runFrames(1);
    }
    case FlowVerb::Background:
    case FlowVerb::Foreground:
        lifecycle(command.verb == FlowVerb::Background);
        return Outcome::Continue;
    case FlowVerb::Bridge:
        m_javaSide.sendToApp(command.text, command.json);
        return runFrames(1);
    case FlowVerb::Popup: {
        Node* parent = app::ViewManager::getPopupLayer();
        if (!parent)
            parent = scene;
        if (!parent || !app::PopupFactory::createByName(command.text, parent, command.json)) {
            failure = "the popup " + command.text + " could not be opened (its layout is missing or incomplete; see the log)";
            return Outcome::Failed;
        }
        return runFrames(1);
    }
    case FlowVerb::Show:
        runner.replaceScene(app::createScreenNamed(command.text));
        return runFrames(1);
    case FlowVerb::Dump: {
        std::ofstream out(command.text, std::ios::binary);
        out << toJsonText(dumpNode(scene)) << "\n";
        if (!out) {
            failure = "cannot write " + command.text;
            return Outcome::Failed;
        }
        return Outcome::Continue;
    }
    case FlowVerb::AssertScreen:
        if (runningScreen() != command.text) {
            failure = "the running screen is " + (scene ? runningScreen() : std::string("none")) + ", not " + command.text;
            return Outcome::Failed;
        }
        return Outcome::Continue;
    case FlowVerb::AssertVisible:
        if (!frontMostShown(scene, [&](const Node& node) { return node.getName() == command.text; })) {
            failure = "no visible node named '" + command.text + "'";
            return Outcome::Failed;
        }
        return Outcome::Continue;
    case FlowVerb::AssertText:
        if (!frontMostShown(scene, [&](const Node& node) {
                const std::string* text = node.displayedText();
                return text && *text == command.text;
            })) {
            failure = "no visible text '" + command.text + "'";
            return Outcome::Failed;
        }
        return Outcome::Continue;
    case FlowVerb::Screenshot:
        if (!capture(command.text)) {
            failure = "cannot write the screenshot " + command.text;
            return Outcome::Failed;
        }
        return Outcome::Continue;
    }
    failure = "unknown command";
    return Outcome::Failed;
}

ExitCode Simulator::run()
{
    std::string script;
    if (!m_options.flow.empty() && !readWholeFile(m_options.flow, script)) {
        std::fprintf(stderr, "raro-sim: cannot read the flow %s\n", m_options.flow.c_str());
        return ExitCode::BadInput;
    }
    FlowParseResult flow = parseFlow(script);
    if (!flow.ok) {
        std::fprintf(stderr, "raro-sim: %s:%d: %s\n", m_options.flow.c_str(), flow.errorLine, flow.error.c_str());
        return ExitCode::BadInput;
    }
    std::string error;
    if (!setUp(error)) {
        std::fprintf(stderr, "raro-sim: %s\n", error.c_str());
        return ExitCode::BadInput;
    }
    m_deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(m_options.timeout));

    if (!m_options.screenshots.empty() && !FileUtils::shared().createDirectory(m_options.screenshots)) {
        std::fprintf(stderr, "raro-sim: cannot create %s\n", m_options.screenshots.c_str());
        return ExitCode::BadInput;
    }
    if (m_options.window) {
        m_window = std::make_unique<Window>();
        if (!m_window->open(m_options.frameWidth, m_options.frameHeight, error)) {
            std::fprintf(stderr, "raro-sim: %s\n", error.c_str());
            return ExitCode::BadInput;
        }
        m_nextFrameAt = std::chrono::steady_clock::now();
    }

    m_app = std::make_unique<app::AppHost>();
    m_app->initContextAttributes();
    m_app->applicationDidFinishLaunching();

    for (const auto& command : flow.commands) {
        Monitor::report("step", { { "line", command.line }, { "command", command.source } });
        std::string failure;
        Outcome outcome = execute(command, failure);
        if (outcome == Outcome::Ended)
            return ExitCode::Done;
        if (outcome == Outcome::TimedOut) {
            std::fprintf(stderr, "raro-sim: %s:%d: the time bound of %s s ran out\n", m_options.flow.c_str(),
                         command.line, doubleToText(m_options.timeout).c_str());
            return ExitCode::TimedOut;
        }
        if (outcome == Outcome::Failed) {
            std::fprintf(stderr, "raro-sim: %s:%d: %s\n", m_options.flow.c_str(), command.line, failure.c_str());
            return ExitCode::StepFailed;
        }
    }
    // A window stays until it is closed or the app ends itself.
    while (m_window) {
        Outcome outcome = runFrames(1);
        if (outcome == Outcome::Ended)
            break;
        if (outcome == Outcome::TimedOut) {
            std::fprintf(stderr, "raro-sim: the time bound of %s s ran out\n", doubleToText(m_options.timeout).c_str());
            return ExitCode::TimedOut;
        }
    }
    return ExitCode::Done;
}

}
