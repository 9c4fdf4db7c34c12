// raro-sim --record: a person's taps, drags, wheel, back key and trips to the background in the window
// become a flow, and that flow replayed headless goes through the same screens in the same order.
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/label.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"
#include "engine/services/json_text.h"
#include "engine/ui/button.h"
#include "host/flow.h"
#include "host/recorder.h"
#include "tests/support/content_world.h"
#include "tests/support/network_guard.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace raro;

namespace {

const std::string kPack = std::string(RARO_DEMO_DIR) + "/HD/pack";

// A button of the demo's sheet (1000 x 200 points) at the point, with a name and a caption when given.
RefPtr<Button> button(Node* parent, const std::string& name, const std::string& caption, Vec2 at)
{
    auto made = Button::create("ui_button_1.png", "", "", TextureResType::Plist);
    made->setName(name);
    made->setPosition(at);
    if (!caption.empty()) {
        auto label = Label::createWithSystemFont(caption, "Arial", 40);
        label->setName("label");
        made->addChild(label);
    }
    parent->addChild(made);
    return made;
}

TEST(RecorderTest, ATapIsWrittenByItsNameThenItsTextThenItsPoint)
{
    test::ContentWorld world;
    auto scene = Scene::create();
    button(scene.get(), "btnGo", "Go", Vec2(576, 1700));
    button(scene.get(), "", "Open", Vec2(576, 1400));    // no name: its caption finds it
    button(scene.get(), "", "", Vec2(576, 1100));        // neither: only its point does
    button(scene.get(), "", "Play", Vec2(576, 800));     // its caption is another node's name
    auto named = Sprite::create();
    named->setName("Play");
    scene->addChild(named);
    button(scene.get(), "row", "First", Vec2(576, 500)); // two of one name: the front one has it
    button(scene.get(), "row", "", Vec2(576, 200));
    SceneRunner::shared().runWithScene(scene);
    SceneRunner::shared().stepFrame(1.0f / 60);

    struct Case {
        Vec2 point;
        const char* line;
    };
    const Case cases[] = {
        { { 300, 1720 }, "tap btnGo" },       { { 900, 1380 }, "tap Open" },      { { 576, 1100 }, "touch 576.0 1100.0" },
        { { 576, 800 }, "touch 576.0 800.0" }, { { 576, 500 }, "tap First" },      { { 576, 200 }, "tap row" },
        { { 40, 1900 }, "touch 40.0 1900.0" }, // nothing takes a touch there
    };
    const std::vector<Node*> touchable = EventDispatcher::shared().touchableNodes();
    for (const auto& row : cases)
        EXPECT_EQ(sim::tapLine(scene.get(), touchable, row.point), row.line) << row.point.x << " " << row.point.y;
}

// A process this test started, ended by its pid at the latest when the test ends: asked to end
// (so that Xvfb takes its display's lock and socket away), killed when it does not within seconds.
class Started {
public:
    explicit Started(const std::vector<std::string>& arguments) : m_pid(test::startProcess(arguments)) {}
    ~Started()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (waitForExit(5) == -1)
            test::killNine(m_pid);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    int pid() const { return m_pid; }
    // Its exit code once it ended within the seconds; -1 when it is still running (it stays so).
    int waitForExit(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    int m_pid { -1 };
};

// Polls until holds() is true, at most the seconds; false when they ran out.
bool within(double seconds, const std::function<bool()>& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> fieldsOf(const std::vector<VariantMap>& trace, const std::string& event, const std::string& field)
{
    std::vector<std::string> out;
    for (const auto& line : trace) {
        if (line.at("ev").asString() == event)
            out.push_back(line.at(field).asString());
    }
    return out;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// The design box's centre of each named node of a dump, by name.
void collectCentres(const Variant& node, std::map<std::string, Vec2>& centres)
{
    const VariantMap& fields = node.asMap();
    const VariantVector& box = fields.at("box").asVector();
    if (!fields.at("name").asString().empty() && fields.at("shown").asBool())
        centres.emplace(fields.at("name").asString(), Vec2(box[0].asFloat() + box[2].asFloat() / 2, box[1].asFloat() + box[3].asFloat() / 2));
    for (const Variant& child : fields.at("children").asVector())
        collectCentres(child, centres);
}

// The person: xdotool on the test's own display, clicking at design points of a 480 x 800 frame
// shown unscaled (2.4 design points a pixel, y down).
class Person {
public:
    Person(std::string display, std::string window) : m_display(std::move(display)), m_window(std::move(window)) {}
    void run(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), { "/usr/bin/env", "DISPLAY=" + m_display, "/usr/bin/xdotool" });
        auto done = test::runProcess(arguments, 20);
        EXPECT_EQ(done.exitCode, 0) << done.err;
    }
    std::vector<std::string> at(Vec2 design) const
    {
        return { "mousemove", "--window", m_window, std::to_string(static_cast<int>(design.x / 2.4f)),
                 std::to_string(static_cast<int>(800 - design.y / 2.4f)) };
    }
    void click(Vec2 design) const
    {
        auto arguments = at(design);
        arguments.insert(arguments.end(), { "click", "1" });
        run(arguments);
    }
    void drag(Vec2 from, Vec2 to) const
    {
        auto arguments = at(from);
        arguments.push_back("mousedown");
        arguments.push_back("1");
        for (int step = 1; step <= 4; ++step) {
            auto next = at(from + (to - from) * (static_cast<float>(step) / 4));
            arguments.insert(arguments.end(), next.begin(), next.end());
            arguments.insert(arguments.end(), { "sleep", "0.05" });
        }
        arguments.insert(arguments.end(), { "mouseup", "1" });
        run(arguments);
    }
    void key(const std::string& name) const { run({ "key", "--window", m_window, name }); }

private:
    std::string m_display;
    std::string m_window;
};

TEST(RecorderTest, ARecordingMadeInTheWindowReplaysThroughTheSameScreens)
{
    for (const char* tool : { "/usr/bin/Xvfb", "/usr/bin/xdotool" }) {
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is not installed (Debian packages xvfb and xdotool); scripts/setup.sh installs them";
    }
    test::TempDir dir;
    const std::vector<std::string> common = { "--java", "sim", "--frame", "480x800", "--install-pack", kPack, "--store", test::failingServerUrl() };

    // Where the buttons are, from a headless run's dumps, so that the clicks follow the layouts.
    const char* const screens[] = { "GetstartedScence", "Gnder", "Yage", "Type", "MainMenu", "Beauty" };
    const char* const taps[] = { "btnStart", "btnMale", "btnAdult", "btnBegineer", "btn_Beauty" };
    std::string survey;
    for (std::size_t i = 0; i < std::size(screens); ++i) {
        survey += std::string("wait_screen ") + screens[i] + " 30\ndump " + dir.file(std::string(screens[i]) + ".json") + "\n";
        if (i < std::size(taps))
            survey += std::string("tap ") + taps[i] + "\n";
    }
    test::writeFile(dir.file("survey.flow"), survey);
    std::vector<std::string> surveyRun = { RARO_SIM_PATH, "--writable", dir.file("survey-w"), "--flow", dir.file("survey.flow") };
    surveyRun.insert(surveyRun.end(), common.begin(), common.end());
    auto surveyed = test::runProcess(surveyRun);
    ASSERT_EQ(surveyed.exitCode, 0) << surveyed.err;
    std::map<std::string, std::map<std::string, Vec2>> centres;
    for (const char* screen : screens) {
        const Result<Variant> tree = parseJsonText(test::readFile(dir.file(std::string(screen) + ".json")));
        ASSERT_TRUE(tree) << tree.error();
        collectCentres(*tree, centres[screen]);
    }

    // A display of the test's own, larger than the window, so the window shows the frame unscaled.
    Started display({ "/bin/sh", "-c", "exec /usr/bin/Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>" + dir.file("display") });
    ASSERT_GT(display.pid(), 0);
    ASSERT_TRUE(within(20, [&] { return test::readFile(dir.file("display")).find('\n') != std::string::npos; })) << "Xvfb did not start";
    const std::string name = ":" + linesOf(test::readFile(dir.file("display"))).at(0);

    // SDL's display backends keep small buffers until the process ends; leak checking stays off
    // for this one child, the rest of its sanitizer checks stay on.
    std::vector<std::string> window = { "/usr/bin/env", "DISPLAY=" + name, "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:halt_on_error=1",
                                        RARO_SIM_PATH, "--window", "--timeout", "120", "--writable", dir.file("recorded-w"), "--record",
                                        dir.file("recorded.flow"), "--trace", dir.file("recorded.jsonl") };
    window.insert(window.end(), common.begin(), common.end());
    Started sim(window);
    ASSERT_GT(sim.pid(), 0);
    auto count = [&](const std::string& text) {
        const std::string trace = test::readFile(dir.file("recorded.jsonl"));
        std::size_t found = 0;
        for (auto at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++found;
        return found;
    };
    auto waitFor = [&](const std::string& text, std::size_t times = 1) {
        return within(60, [&] { return count(text) >= times; });
    };
    auto screen = [](const std::string& which) { return "\"ev\":\"screen\",\"name\":\"" + which + "\""; };

    ASSERT_TRUE(waitFor(screen("GetstartedScence"))) << test::readFile(dir.file("recorded.jsonl"));
    auto found = test::runProcess({ "/usr/bin/env", "DISPLAY=" + name, "/usr/bin/xdotool", "search", "--name", "^Raro$" }, 20);
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const Person person(name, linesOf(found.out).at(0));

    // Onboarding to the main menu, tap by tap, each once its screen is there.
    for (std::size_t i = 0; i < std::size(taps); ++i) {
        ASSERT_TRUE(waitFor(screen(screens[i]))) << screens[i];
        person.click(centres[screens[i]].at(taps[i]));
    }
    ASSERT_TRUE(waitFor(screen("Beauty")));
    // A scroll of the list, a touch where nothing takes one, the back key to the main menu.
    const Vec2 row = centres["Beauty"].at("Hair Care");
    person.drag(row, row + Vec2(0, 300));
    person.run(person.at(row));
    person.run({ "click", "5" }); // the wheel, one notch toward the person
    person.click(Vec2(40, 40));
    person.key("Escape");
    ASSERT_TRUE(waitFor(screen("MainMenu"), 2));
    // To the background and back: the window unmapped, then mapped again.
    person.run({ "windowunmap", "--sync", linesOf(found.out).at(0) });
    ASSERT_TRUE(waitFor("\"hook\":\"background\""));
    person.run({ "windowmap", "--sync", linesOf(found.out).at(0) });
    ASSERT_TRUE(waitFor("\"hook\":\"foreground\""));
    // Two back presses on the main menu end the app, and with it the recording. On a loaded
    // machine one can reach a menu that is still settling after coming back, so the person
    // presses again while the app runs, as a person would (a bounded number of times).
    int ended = -1;
    for (int press = 0; press < 6 && ended == -1; ++press) {
        person.key("Escape");
        ended = sim.waitForExit(press == 0 ? 0.5 : 10);
    }
    ASSERT_EQ(ended, 0) << test::readFile(dir.file("recorded.jsonl"));

    const std::string recorded = test::readFile(dir.file("recorded.flow"));
    const std::vector<std::string> lines = linesOf(recorded);
    // Each tap by its name, each followed by the wait for the screen it led to.
    std::vector<std::string> tapped;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("tap ", 0) != 0)
            continue;
        tapped.push_back(lines[i].substr(4));
        ASSERT_LT(i + 1, lines.size()) << recorded;
        EXPECT_EQ(lines[i + 1].rfind("wait_screen ", 0), 0u) << lines[i] << " is followed by " << lines[i + 1] << "\n" << recorded;
    }
    EXPECT_EQ(tapped, std::vector<std::string>(std::begin(taps), std::end(taps))) << recorded;
    for (const char* verb : { "drag ", "touch ", "back", "background", "foreground" })
        EXPECT_NE(recorded.find(std::string("\n") + verb), std::string::npos) << verb << " is missing:\n" << recorded;
    // The wheel's notch: a drag where the pointer was, 150 points up (the list scrolls on), in 6 frames.
    const Vec2 pointer(static_cast<float>(static_cast<int>(row.x / 2.4f)) * 2.4f, (800 - static_cast<float>(static_cast<int>(800 - row.y / 2.4f))) * 2.4f);
    const std::string wheel = "drag " + sim::flowPoint(pointer.x, pointer.y) + " " + sim::flowPoint(pointer.x, pointer.y + 150) + " 6\n";
    EXPECT_NE(recorded.find(wheel), std::string::npos) << wheel << recorded;

    // The replay, headless, on a new writable folder as the recording's was.
    std::vector<std::string> replay = { RARO_SIM_PATH, "--writable", dir.file("replayed-w"), "--flow", dir.file("recorded.flow"), "--trace",
                                        dir.file("replayed.jsonl") };
    replay.insert(replay.end(), common.begin(), common.end());
    auto replayed = test::runProcess(replay);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err << recorded;
    const auto original = test::readTrace(dir.file("recorded.jsonl"));
    const auto again = test::readTrace(dir.file("replayed.jsonl"));
    EXPECT_EQ(fieldsOf(again, "screen", "name"), fieldsOf(original, "screen", "name")) << recorded;
    EXPECT_EQ(fieldsOf(again, "lifecycle", "hook"), fieldsOf(original, "lifecycle", "hook"));
    EXPECT_EQ(fieldsOf(again, "quit", "ev").size(), 1u) << "the replay's back presses end the app too";
    EXPECT_EQ(display.waitForExit(0), -1) << "Xvfb ended before the test did";
}

TEST(RecorderTest, RecordNeedsAWindowAndNoFlow)
{
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"), "frames 1\n");
    for (const auto& extra : { std::vector<std::string> { "--flow", dir.file("flow.txt") },
                               std::vector<std::string> { "--window", "--flow", dir.file("flow.txt") } }) {
        std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", dir.file("w"), "--record", dir.file("out.flow") };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto run = test::runProcess(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("--record writes what a person does in the window: it needs --window and takes no --flow"), std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.flow")));
    }
}

}
