/*
 * Runs the app in steps of 1/60 simulated second, driven by a flow, a monkey or a window, and
 * turns how it went into an exit code. run() opens the trace, checks the options, prepares the
 * platform and launches the app, then hands over to runFlow() or runMonkey(). Frames are stepped
 * in runFrames(), which draws, takes input and checks for an end, a signal, the deadline and
 * broken output; its Outcome travels up to the loop that started the step. After the trace is
 * open, each end of the run goes through finish(), which reports flow_end and stops the trace.
 */
#include "host/simulator.h"

#include "engine/base/format.h"
#include "engine/base/monitor.h"
#include "engine/render/renderer.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sdl_library.h"
#include "engine/services/background_tasks.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "engine/services/json_text.h"
#include "engine/services/url_opener.h"
#include "host/demo_location.h"
#include "host/flow_verbs.h"
#include "host/frame_services.h"
#include "host/interrupts.h"
#include "host/health_watch.h"
#include "host/monkey.h"
#include "host/pack_installer.h"
#include "host/recorder.h"
#include "host/scene_dump.h"
#include "host/trace.h"
#include "host/window.h"
#include "tools/cli/command_line.h"
#include "tools/devserver/demo_server.h"
#include "src/app/app_host.h"
#include "src/app/process_state.h"
#include "src/app/screen_catalog.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace raro::sim {

namespace {
// Simulated time moves by this much a frame, however long the frame really took; runUntil() relies
// on it when it turns seconds into 60 frames each.
constexpr float kFrameSeconds = 1.0f / 60;
// The health watch's own picture: small, as it only tells whether anything changed.
constexpr int kHealthPictureWidth = 90;
constexpr int kHealthPictureHeight = 160;

// False when the path is no readable regular file.
bool readWholeFile(const std::string& path, std::string& contents)
{
    std::error_code failure;
    // A folder can be opened as a stream on some systems, so the kind of file is tested first.
    // With the error_code a missing path gives false instead of an exception.
    if (!std::filesystem::is_regular_file(path, failure))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Set only on success; a failed read leaves the caller's string as it was. An empty file
    // counts as read and gives "".
    contents = buffer.str();
    return true;
}

std::string runningScreen()
{
    return screenNameOf(SceneRunner::shared().getRunningScene());
}

// The wall-clock time as ISO 8601 in UTC, to the second: 2027-01-02T14:05:09Z.
std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    // The text takes 20 characters and its terminating null, so it fits.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}
}

Simulator::Simulator(Options options) : m_options(std::move(options)) {}

// The order matters. A thread still joinable when destroyed would terminate the process, so the
// preload is joined first. The app goes while the renderer, window and trace still exist, and its
// transfers are cancelled before the server that may be answering them is stopped.
Simulator::~Simulator()
{
    if (m_preload.joinable())
        m_preload.join();
    m_screenshots.finish(); // its writers may read the renderer's frame
    m_app.reset();
    HttpClient::shared().cancelAll();
    m_server.reset();
    m_window.reset();
    m_renderer.reset();
    m_trace.reset();
}

// Makes the renderer on first use, so a run that draws nothing has none. The preload is joined
// before that, so SDL is not being loaded on the other thread while the renderer starts.
Renderer& Simulator::renderer()
{
    if (m_preload.joinable())
        m_preload.join();
    if (!m_renderer)
        m_renderer = std::make_unique<Renderer>(m_options.frameWidth, m_options.frameHeight);
    return *m_renderer;
}

void Simulator::drawFrame()
{
    m_screenshots.waitForCopies(); // a writer may still be copying the last frame
    renderer().draw(SceneRunner::shared().getRunningScene());
    // Areas add up until the window shows them. When a screenshot draws a change and the window's
    // own draw right after it finds nothing new, the union still holds that change.
    m_unshown = m_unshown.unionWith(renderer().changedArea());
}

// Draws and saves on the calling thread, past the screenshot writer, so the result is known on
// return. The screenshot event is reported only for a picture that was saved.
bool Simulator::capture(const std::string& path, const char* cause)
{
    drawFrame();
    if (!renderer().savePng(path))
        return false;
    reportPicture(path, cause);
    return true;
}

void Simulator::reportPicture(const std::string& path, const char* cause)
{
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    // The trace gets the absolute path, with "." and ".." resolved in the text alone; if the
    // absolute path cannot be found, the path goes in as given.
    Monitor::report("screenshot", { { "path", failure ? path : absolute.lexically_normal().string() },
                                    { "screen", screenNameOf(SceneRunner::shared().getRunningScene()) }, { "cause", cause } });
}

// Takes a last picture of a failed or timed-out run. It goes into the screenshots folder under the
// next number, or else beside the trace: out/run.jsonl gives out/run.jsonl-flow_end.png. With
// neither, or before the app has a scene, there is none.
void Simulator::pictureTheFailure()
{
    if (!m_app || !SceneRunner::shared().getRunningScene())
        return;
    std::string path;
    if (!m_options.screenshots.empty())
        path = (std::filesystem::path(m_options.screenshots) / format("%03d-flow_end.png", ++m_pictures)).string();
    else if (!m_options.trace.empty() && m_options.trace != "-")
        path = m_options.trace + "-flow_end.png";
    // The first screenshot failure is kept, as it is the one outputFailure() tells.
    if (!path.empty() && !capture(path, "flow_end") && m_screenshotFailure.empty())
        m_screenshotFailure = "cannot write the screenshot " + path;
}

// Does what follows each step of the scene: health check, screenshot of a new screen, window,
// input. Touches and keys taken here are only queued, so they act in the next step at the
// earliest.
void Simulator::afterFrame()
{
    Scene* scene = SceneRunner::shared().getRunningScene();
    if (m_health) {
        // Drawn with a renderer of its own, so this comparison does not use up the changed area
        // that drawFrame() collects for the window.
        bool changed = m_healthRenderer->draw(scene);
        m_health->afterFrame(scene, screenNameOf(scene), changed, SceneRunner::shared().hasWorkInFlight(), m_trace->frame());
    }
    // One picture for each scene that becomes the running one, not one a frame. The comparison is
    // by address, which is why relaunch() clears m_lastPictured.
    if (!m_options.screenshots.empty() && scene && scene != m_lastPictured) {
        m_lastPictured = scene;
        // The counter is shared with pictureTheFailure(), so names sort in the order taken: 001,
        // 002 and so on.
        std::string name = format("%03d-%s.png", ++m_pictures, screenNameOf(scene));
        std::string path = (std::filesystem::path(m_options.screenshots) / name).string();
        drawFrame();
        if (renderer().isReady()) {
            // The writer gets a pointer into the renderer's own frame. It stays valid because
            // drawFrame() waits for the copies before it draws again.
            m_screenshots.write(path, renderer().width(), renderer().height(), renderer().frame().rgba);
            reportPicture(path, "screen");
        } else if (m_screenshotFailure.empty()) {
            m_screenshotFailure = "cannot write the screenshot " + path + ": nothing can be drawn";
        }
    }
    if (!m_window)
        return;
    drawFrame();
    // A screenshot may have drawn what changed already: the window shows all since it last showed.
    m_window->present(renderer().frame(), m_unshown);
    m_unshown = {};
    // One step of a wheel drag a frame, so the app sees it move over time and not jump.
    if (!m_gesture.empty()) {
        EventDispatcher::shared().queueTouch(m_gesture.front().first, 0, m_gesture.front().second);
        m_gesture.pop_front();
    }
    std::vector<WindowInput> inputs;
    const bool open = m_window->pumpEvents(inputs);
    for (const WindowInput& input : inputs)
        applyInput(input);
    // Closing the window ends the scene runner; runFrames() finds that and returns Ended, as when
    // the app quits by itself.
    if (!open)
        SceneRunner::shared().end();
}

void Simulator::applyInput(const WindowInput& input)
{
    // One drag of the wheel at a time: a notch that comes while one runs is dropped.
    if (input.kind == WindowInput::Kind::Scroll && !m_gesture.empty())
        return;
    // After the test above, so a dropped notch is not recorded and a replay gets only the input
    // that took effect.
    if (m_recorder)
        m_recorder->input(input);
    switch (input.kind) {
    case WindowInput::Kind::Scroll:
        // As a flow's drag: down now, a step each next frame, then up.
        EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, input.point);
        // Even steps that land on the target: 4 frames from y 0 to y 80 queue moves to 20, 40, 60
        // and 80, and the Ended follows a frame later. With 0 frames the loop does not run, so
        // nothing is divided by zero.
        for (int step = 1; step <= input.frames; ++step)
            m_gesture.emplace_back(TouchPhase::Moved, input.point + (input.to - input.point) * (static_cast<float>(step) / static_cast<float>(input.frames)));
        m_gesture.emplace_back(TouchPhase::Ended, input.to);
        return;
    case WindowInput::Kind::Touch:
        EventDispatcher::shared().queueTouch(input.phase, 0, input.point);
        return;
    case WindowInput::Kind::Back:
        EventDispatcher::shared().queueKey(KeyCode::Back, false);
        return;
    case WindowInput::Kind::Background:
    case WindowInput::Kind::Foreground:
        lifecycle(input.kind == WindowInput::Kind::Background);
        return;
    }
}

// Holds a run with a window to real time. Without one it returns at once and frames go as fast as
// the machine allows.
void Simulator::waitForNextFrame()
{
    if (!m_window)
        return;
    // Real time: one frame each 1/60 s.
    m_nextFrameAt += std::chrono::microseconds(16667);
    // Sleeps until a point in time and not for a length, so a frame that took long is made up by
    // shorter sleeps after it.
    std::this_thread::sleep_until(m_nextFrameAt);
    // More than 100 ms behind, the schedule starts again from now. Otherwise a stall of 2 s would
    // be followed by about 120 frames run without a pause.
    if (std::chrono::steady_clock::now() > m_nextFrameAt + std::chrono::milliseconds(100))
        m_nextFrameAt = std::chrono::steady_clock::now();
}

// Checks what can be checked before anything is started, and fills m_resources and m_javaSide,
// which preparePlatform() needs.
Result<void> Simulator::checkOptions()
{
    const std::string demo = demoFolder();
    // The demo folder may be missing only when both things it supplies, resources and server, are
    // given.
    if (demo.empty() && (m_options.resources.empty() || m_options.server.empty()))
        return Error { "the demo's files are not beside raro-sim (../share/raro/demo or ../demo); give --resources DIR and --server URL" };
    m_resources = m_options.resources.empty() ? demo + "/resources" : m_options.resources;
    m_javaSide = makeJavaSide(m_options.java);
    if (!m_javaSide)
        return Error { "--java " + m_options.java + " is not available in this build" };
    if (!m_options.ads.empty()) {
        std::string snapshot;
        const bool read = readWholeFile(m_options.ads, snapshot);
        const Result<Variant> parsed = parseJsonText(snapshot);
        // It must be an object, not just any JSON: the simulated Java side pastes this text
        // unchanged into its messages as their parameters.
        if (!read || !parsed || parsed->getType() != Variant::Type::Map)
            return Error { "--ads " + m_options.ads + " is not a readable JSON object" };
        m_javaSide->setAdsSnapshot(snapshot);
    }
    m_javaSide->setInstalledPackages(m_options.installed);
    return {};
}

// The server starts first because preparePlatform() takes the app's base URL from it. A pack is
// installed last, on the prepared platform but before launch(), so the app starts with it.
Result<void> Simulator::setUp()
{
    if (m_options.server.empty()) {
        m_server = std::make_unique<devserver::DemoServer>(demoFolder());
        if (!m_server->start(0))
            return Error { "cannot start the built-in demo server on 127.0.0.1" };
    }
    if (Result<void> prepared = preparePlatform(); !prepared)
        return prepared;
    if (m_options.installPack.empty())
        return {};
    return installPack(m_options.installPack);
}

// Runs at the start and again at each relaunch, as ending the app's process state may undo these
// settings. It uses only options and members that a relaunch keeps, such as the server and the
// Java side.
Result<void> Simulator::preparePlatform()
{
    FileUtils& files = FileUtils::shared();
    files.setWritablePath(m_options.writable);
    files.setBundleRoot(m_resources);
    View::setDeviceFrameSize(Size(static_cast<float>(m_options.frameWidth), static_cast<float>(m_options.frameHeight)));
    plugFrameServices();
    if (Result<void> installed = m_javaSide->install(); !installed)
        return installed;
    // Without a window the run is repeatable: an answer from this machine comes in the frame
    // after its request, however busy the machine is. The virtual clock waits a little each frame
    // for other servers, so simulated seconds stay close to real ones while their transfers run.
    // A window runs in real time already.
    HttpClient::shared().setFrameWait(m_options.window ? 0 : 15);
    HttpClient::shared().setLockstep(m_options.window ? 0 : m_options.networkWait);
    // The same for work on worker threads whose outcome is due (the pack's install once it is in).
    BackgroundTasks::shared().setLockstep(m_options.window ? 0 : m_options.networkWait);
    // Does nothing with the address, so a link the app opens starts no browser on this machine.
    UrlOpener::setHandler([](const std::string&) {});
    // The built-in server exists only when --server is empty, so one of the two supplies the
    // address.
    app::AppConfig::setServerBaseUrl(m_server ? m_server->baseUrl() : m_options.server);
    if (!m_options.store.empty())
        app::AppConfig::setStoreBaseUrl(m_options.store);
    return {};
}

void Simulator::launch()
{
    m_app = std::make_unique<app::AppHost>();
    m_app->initContextAttributes();
    m_app->applicationDidFinishLaunching();
}

// Stands for closing the app and starting it again within one process. The app is destroyed before
// its process state is put back, and the platform is prepared again before the new launch. Server,
// window, trace and deadline carry on.
Result<void> Simulator::relaunch()
{
    // Read before the app is torn down and then given to the trace as its base, so that frame
    // numbers go on from the first launch.
    unsigned long frames = m_trace->frame();
    m_app.reset();
    app::endProcessState();
    m_trace->setFrameBase(frames);
    // A scene of the new app may get the address of an old one; without this its first screen
    // could be taken for one already pictured.
    m_lastPictured = nullptr;
    Monitor::report("relaunch", {});
    if (Result<void> prepared = preparePlatform(); !prepared)
        return prepared;
    launch();
    return {};
}

Result<void> Simulator::setServerFault(const std::string& path, const std::string& fault)
{
    if (!m_server)
        return Error { "server_fault needs the built-in server; this run talks to " + m_options.server };
    devserver::Fault named = devserver::Fault::None;
    if (fault != "none")
        devserver::faultNamed(fault, named);
    m_server->setFault(path, named);
    return {};
}

std::string Simulator::healthFailure() const
{
    return m_health ? m_health->failure() : "";
}

void Simulator::lifecycle(bool toBackground)
{
    // Reported before the hook runs, so whatever the hook itself reports follows its cause in the
    // trace. The app must have been launched.
    Monitor::report("lifecycle", { { "hook", toBackground ? "background" : "foreground" } });
    if (toBackground)
        m_app->applicationDidEnterBackground();
    else
        m_app->applicationWillEnterForeground();
}

// Gives the first problem found with screenshots, recording or trace, or "" when there is none.
// runFrames() asks after each frame, so a run whose output is broken stops early.
std::string Simulator::outputFailure() const
{
    if (!m_screenshotFailure.empty())
        return m_screenshotFailure;
    if (m_recorder && !m_recorder->error().empty())
        return m_recorder->error();
    if (std::string failure = m_screenshots.failure(); !failure.empty())
        return failure;
    return m_trace && !m_trace->error().empty() ? "cannot write the trace " + m_options.trace + ": " + m_trace->error() : "";
}

// Steps up to count frames and says why it stopped. The deadline is wall-clock time and is looked
// at between frames, so a slow frame can run past it. Failed comes without a text: the caller
// takes it from outputFailure().
Outcome Simulator::runFrames(long count)
{
    SceneRunner& runner = SceneRunner::shared();
    for (long i = 0; i < count; ++i) {
        if (runner.hasEnded())
            return Outcome::Ended;
        if (interruptSignal())
            return Outcome::Interrupted;
        if (m_deadline && std::chrono::steady_clock::now() > *m_deadline)
            return Outcome::TimedOut;
        const auto started = std::chrono::steady_clock::now();
        runner.stepFrame(kFrameSeconds);
        afterFrame();
        if (m_options.traceFrames) {
            // Measured before waitForNextFrame(), so wall_ms holds the work of the frame and not
            // the sleep that paces a window.
            std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            Monitor::report("frame", { { "number", static_cast<int>(runner.getFrameCount()) }, { "wall_ms", took.count() } });
        }
        waitForNextFrame();
        if (!outputFailure().empty())
            return Outcome::Failed;
        // Asked again after the step, so a signal that arrives in the last frame is not returned
        // as Continue.
        if (interruptSignal())
            return Outcome::Interrupted;
    }
    return runner.hasEnded() ? Outcome::Ended : Outcome::Continue;
}

Outcome Simulator::runUntil(const std::function<bool()>& done, double seconds, const std::string& what,
                                       std::string& failure)
{
    // Adding a half rounds to the nearest frame, so a product just under a whole number loses
    // none: 2.5 s is 150 frames.
    long limit = static_cast<long>(seconds * 60 + 0.5);
    for (long frame = 0;; ++frame) {
        if (SceneRunner::shared().hasEnded())
            return Outcome::Ended;
        // Tested before the limit, so a condition that comes true in the last allowed frame
        // counts, and a wait of 0 seconds passes if it holds already.
        if (done())
            return Outcome::Continue;
        if (frame >= limit) {
            failure = what + " did not happen within " + cli::numberText(seconds) + " simulated seconds";
            return Outcome::Failed;
        }
        Outcome outcome = runFrames(1);
        // Ended goes round once more and is returned at the top of the loop; a signal, a timeout
        // or broken output leaves here.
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
    // The place is taken before the frame runs, and the node is not touched afterwards, as the
    // step may destroy it. Both touches are queued together, so one frame serves the whole tap.
    Vec2 centre = node->getWorldBoundingBox().center();
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, centre);
    EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, centre);
    return runFrames(1);
}

// Starts a transfer and steps frames until one of its callbacks sets done, so the app and the
// clock go on meanwhile.
Outcome Simulator::download(const std::string& url, const std::string& path, std::string& failure)
{
    bool done = false;
    std::string error;
    HttpClient::DownloadCallbacks callbacks;
    callbacks.onSuccess = [&] { done = true; };
    callbacks.onError = [&](int, int, const std::string& text) {
        // An empty error means success below, so a failure without a text is given one.
        error = text.empty() ? "it failed" : text;
        done = true;
    };
    HttpClient::TransferId id = HttpClient::shared().download(url, path, callbacks);
    while (!done) {
        Outcome outcome = runFrames(1);
        if (outcome != Outcome::Continue) {
            HttpClient::shared().cancel(id); // its callbacks see this frame's locals
            return outcome;
        }
    }
    if (error.empty())
        return Outcome::Continue;
    failure = "the download of " + url + " failed: " + error;
    return Outcome::Failed;
}

// Reports the end through finish() but returns its own code, Interrupted plus the signal's number:
// SIGINT, which is 2, gives Interrupted + 2.
ExitCode Simulator::finishInterrupted(int line)
{
    const int signal = interruptSignal();
    const std::string name = signalName(signal);
    finish(ExitCode::Interrupted, "interrupted", line, "interrupted by " + name, { { "signal", name } });
    return static_cast<ExitCode>(static_cast<int>(ExitCode::Interrupted) + signal);
}

// The order of its steps decides what the trace holds: pictures are written first, a failure is
// pictured, the recorder closes, then flow_end is reported and the trace stops. It needs m_trace.
ExitCode Simulator::finish(ExitCode code, std::string status, int line, std::string reason, const VariantMap& extra)
{
    // The run ends once its pictures are written; one that could not be fails a run that went well.
    m_screenshots.finish();
    if (code == ExitCode::Done && !m_screenshots.failure().empty()) {
        code = ExitCode::StepFailed;
        status = "failed";
        line = 0;
        reason = m_screenshots.failure();
    }
    if (!reason.empty()) {
        if (line > 0)
            std::fprintf(stderr, "raro-sim: %s:%d: %s\n", (m_options.monkey ? m_options.monkeyFlow : m_options.flow).c_str(), line,
                         reason.c_str());
        else
            std::fprintf(stderr, "raro-sim: %s\n", reason.c_str());
    }
    // While the trace still runs, so the screenshot event of this picture comes before flow_end.
    if (status == "failed" || status == "timeout")
        pictureTheFailure();
    if (m_recorder) {
        m_recorder->finish();
        if (code == ExitCode::Done && !m_recorder->error().empty()) {
            code = ExitCode::StepFailed;
            status = "failed";
            reason = m_recorder->error();
            std::fprintf(stderr, "raro-sim: %s\n", reason.c_str());
        }
    }
    VariantMap fields = extra;
    // Keys already in extra win, as insert leaves existing entries alone.
    fields.insert({ { "status", status }, { "line", line }, { "reason", reason } });
    Monitor::report("flow_end", fields);
    m_trace->stop(); // flow_end stays the last event
    // A trace that failed on its last line still fails the run.
    if (code == ExitCode::Done && !outputFailure().empty()) {
        std::fprintf(stderr, "raro-sim: %s\n", outputFailure().c_str());
        return ExitCode::StepFailed;
    }
    return code;
}

// Each stage relies on the ones before it, and a stage that fails ends the run there through
// finish(). The observers are added before launch(), so they see what the app reports while it
// starts.
ExitCode Simulator::run()
{
    app::rememberFirstProcessState(); // before the app changes them: a relaunch puts them back
    catchInterrupts();
    // The trace first, in a folder made for it, so that every end of the run, a bad flow too, is in it.
    if (m_options.trace != "-" && !m_options.trace.empty()) {
        // A bare file name has an empty parent, and the error that gives is ignored too.
        std::error_code ignored; // a folder that cannot be made shows as a trace that cannot be opened
        std::filesystem::create_directories(std::filesystem::path(m_options.trace).parent_path(), ignored);
    }
    m_trace = std::make_unique<Trace>(m_options.trace);
    m_trace->stopAt(m_options.stopEvent, m_options.stopField, m_options.stopValue);
    // Returns without finish(), as there is no trace to hold a flow_end.
    if (!m_trace->error().empty()) {
        std::fprintf(stderr, "raro-sim: cannot write the trace %s: %s\n", m_options.trace.c_str(), m_trace->error().c_str());
        return ExitCode::StepFailed;
    }
    const std::string started = utcNow();
    Monitor::report("run_start", { { "flow", m_options.flow }, { "started", started }, { "width", m_options.frameWidth },
                                   { "height", m_options.frameHeight } });
    std::string script;
    if (!m_options.flow.empty() && !readWholeFile(m_options.flow, script))
        return finish(ExitCode::BadInput, "failed", 0, "cannot read the flow " + m_options.flow + " (is it a readable file?)");
    // The whole flow is parsed before the app or a server starts, so a mistake in its last line
    // fails at once, with that line's number.
    FlowParseResult flow = parseFlowScript(script);
    if (!flow.ok)
        return finish(ExitCode::BadInput, "failed", flow.errorLine, flow.error);
    if (const Result<void> checked = checkOptions(); !checked)
        return finish(ExitCode::BadInput, "failed", 0, checked.error());
    if (m_options.window) {
        m_window = std::make_unique<Window>();
        if (const Result<void> opened = m_window->open(m_options.frameWidth, m_options.frameHeight); !opened)
            return finish(ExitCode::BadInput, "failed", 0, opened.error());
    }
    if (!m_options.record.empty()) {
        m_recorder = std::make_unique<Recorder>(*m_trace);
        if (const Result<void> opened = m_recorder->open(m_options.record, started); !opened) {
            // Dropped first, so that finish() does not try to close a recording that was not
            // opened.
            m_recorder.reset();
            return finish(ExitCode::StepFailed, "failed", 0, opened.error());
        }
        m_trace->addObserver([this](const std::string& event, const VariantMap& fields) { m_recorder->observe(event, fields); });
    }
    // Loads SDL while the set-up below goes on; renderer() joins the thread before the first
    // picture.
    if (!m_options.screenshots.empty() && !m_options.window)
        m_preload = std::thread(preloadSdl); // the window opens them itself
    // Only a run that goes ahead makes its writable folder.
    if (!FileUtils::shared().createDirectory(m_options.writable))
        return finish(ExitCode::BadInput, "failed", 0, "cannot create the writable folder " + m_options.writable);
    if (const Result<void> ready = setUp(); !ready)
        return finish(ExitCode::BadInput, "failed", 0, ready.error());
    if (!m_options.screenshots.empty() && !FileUtils::shared().createDirectory(m_options.screenshots))
        return finish(ExitCode::StepFailed, "failed", 0, "cannot create the screenshots folder " + m_options.screenshots);
    // Counted from here, so the time setUp() takes, a pack's install included, does not use up the
    // bound.
    if (auto bound = timeBound(m_options))
        m_deadline = std::chrono::steady_clock::now()
                     + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(*bound));
    m_nextFrameAt = std::chrono::steady_clock::now();

    m_timeBoundRanOut = "the time bound of " + cli::numberText(timeBound(m_options).value_or(0)) + " s ran out";
    // The health watch draws each frame a second time, so it is made only for a monkey or a flow
    // that asks for it.
    bool watched = m_options.monkey.has_value()
                   || std::any_of(flow.commands.begin(), flow.commands.end(), [](const FlowCommand& c) { return c.verb == "assert_healthy"; });
    if (watched) {
        m_health = std::make_unique<HealthWatch>();
        m_healthRenderer = std::make_unique<Renderer>(kHealthPictureWidth, kHealthPictureHeight);
        m_trace->addObserver([this](const std::string& event, const VariantMap& fields) { m_health->observe(event, fields); });
    }
    m_trace->addObserver([this](const std::string& event, const VariantMap& fields) { m_facts.observe(event, fields); });
    launch();
    // A flow that waits for onboarding on a folder where it is done fails there: its message says why.
    bool waitsForOnboarding = std::any_of(flow.commands.begin(), flow.commands.end(), [](const FlowCommand& c) {
        return (c.verb == "wait_screen" || c.verb == "assert_screen") && RunFacts::isOnboardingScreen(c.text);
    });
    if (waitsForOnboarding && !app::Utility::getInitialValueForKey(app::PrefKey::XP).empty())
        m_facts.onboardingAlreadyStored(m_options.writable);
    // With a monkey the flow is checked like any other but its commands are not run.
    return m_options.monkey ? runMonkey() : runFlow(flow);
}

// Runs the commands in order and stops at the first that does not go well. Each is reported as
// step and, unless the app ended during it, as step_done with its wall-clock time.
ExitCode Simulator::runFlow(const FlowParseResult& flow)
{
    int lastLine = 0;
    for (std::size_t i = 0; i < flow.commands.size(); ++i) {
        const FlowCommand& command = flow.commands[i];
        Monitor::report("step", { { "line", command.line }, { "command", command.source } });
        std::string failure;
        const auto began = std::chrono::steady_clock::now();
        Outcome outcome = runCommand(*this, command, failure);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        // A step during which the app ended has its quit event as its end, so that quit stays
        // the last event before flow_end.
        if (outcome != Outcome::Ended)
            Monitor::report("step_done", { { "line", command.line }, { "ok", outcome == Outcome::Continue },
                                           { "ms", static_cast<int>(took.count()) } });
        // The signal is asked for as well, since it may arrive after the command's last frame; it
        // then counts before the command's own result.
        if (outcome == Outcome::Interrupted || interruptSignal())
            return finishInterrupted(command.line);
        // A command without a text of its own was stopped by broken output, so that reason is
        // given.
        if (outcome == Outcome::Failed)
            return finish(ExitCode::StepFailed, "failed", command.line, failure.empty() ? outputFailure() : failure);
        if (outcome == Outcome::TimedOut)
            return finish(ExitCode::TimedOut, "timeout", command.line, m_timeBoundRanOut);
        // Catches output that broke during a command whose outcome is still good, or which ended
        // the app.
        if (!outputFailure().empty())
            return finish(ExitCode::StepFailed, "failed", command.line, outputFailure());
        lastLine = command.line;
        // Only a relaunch goes on after the app ended itself.
        if (outcome == Outcome::Ended && i + 1 < flow.commands.size() && flow.commands[i + 1].verb != "relaunch") {
            // The app quitting early is no failure: the code stays Done and the status and reason
            // name the first command left out. If the quit came in the last command, nothing was
            // skipped and the run counts as completed.
            const FlowCommand& skipped = flow.commands[i + 1];
            return finish(ExitCode::Done, "app_ended", skipped.line,
                          "the app ended itself; line " + std::to_string(skipped.line) + " (" + skipped.source + ") and the rest were skipped");
        }
    }
    // A window stays until it is closed or the app ends itself.
    while (m_window && !SceneRunner::shared().hasEnded()) {
        Outcome outcome = runFrames(1);
        if (outcome == Outcome::Interrupted)
            return finishInterrupted(0);
        if (outcome == Outcome::TimedOut)
            return finish(ExitCode::TimedOut, "timeout", 0, m_timeBoundRanOut);
        if (outcome == Outcome::Failed)
            return finish(ExitCode::StepFailed, "failed", 0, outputFailure());
    }
    if (flow.commands.empty())
        return finish(ExitCode::Done, "app_ended", 0, "");
    return finish(ExitCode::Done, "completed", lastLine, "");
}

// Runs made-up events and writes each command to a flow file, so that a failure can be replayed
// with that file. An earlier file at the path is replaced.
ExitCode Simulator::runMonkey()
{
    const std::string& path = m_options.monkeyFlow;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return finish(ExitCode::StepFailed, "failed", 0, "cannot write the monkey's flow " + path);
    std::vector<std::string> faultPaths;
    // Faults can be set only on the built-in server; with another one the monkey gets no paths for
    // them.
    if (m_server)
        faultPaths = m_server->faultPaths();
    Monkey monkey(*m_options.monkey, std::move(faultPaths));
    int line = 0;
    // Each line reaches the file before it runs, so a crash leaves the flow that reproduces it.
    auto run = [&](const std::string& text, std::string& failure) {
        // Flushed at once, as text still in the stream's buffer would be lost in a crash.
        out << text << "\n" << std::flush;
        FlowParseResult parsed = parseFlowScript(text);
        FlowCommand command = parsed.commands.at(0);
        // Parsed alone, each text would count as the first line; the running count gives its true
        // line in the file, so messages and steps point there. The text must hold a command, or
        // at(0) throws.
        command.line = ++line;
        Monitor::report("step", { { "line", command.line }, { "command", command.source } });
        return runCommand(*this, command, failure);
    };
    const std::string replay = "; the flow " + path + " replays it";
    for (long event = 0; event < m_options.events; ++event) {
        std::string failure;
        Outcome outcome = Outcome::Continue;
        for (const std::string& text : monkey.nextEvent()) {
            // An event may take several commands. The first that does not return Continue drops
            // the rest of that event.
            outcome = run(text, failure);
            if (outcome != Outcome::Continue)
                break;
        }
        // A person opens the app again after it ended itself.
        if (outcome == Outcome::Ended)
            outcome = run("relaunch", failure);
        // Checked after the relaunch above, which is itself written to the flow, so a replay opens
        // the app again at the same point.
        if (outcome == Outcome::Interrupted || interruptSignal())
            return finishInterrupted(line);
        if (outcome == Outcome::TimedOut)
            return finish(ExitCode::TimedOut, "timeout", line, m_timeBoundRanOut);
        if (outcome == Outcome::Failed || !outputFailure().empty())
            return finish(ExitCode::StepFailed, "failed", line, (failure.empty() ? outputFailure() : failure) + replay);
        if (!healthFailure().empty()) {
            // Written but not run here: the health failure is known already, and this line makes
            // the replay check for it at the same place.
            out << "assert_healthy\n" << std::flush;
            return finish(ExitCode::StepFailed, "failed", line, "after event " + std::to_string(event + 1) + ": " + healthFailure() + replay);
        }
        // A stream that failed stays failed, so one test here covers all the writes of the event.
        if (!out)
            return finish(ExitCode::StepFailed, "failed", line, "cannot write the monkey's flow " + path);
    }
    return finish(ExitCode::Done, "completed", line, "");
}

}
