#include "host/recorder.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_runner.h"
#include "host/flow.h"
#include "host/node_search.h"
#include "host/scene_dump.h"
#include "host/trace.h"

#include <algorithm>
#include <cmath>

namespace raro::sim {

namespace {

// How far, in design points (the design is 1152 wide), a finger may move and still tap.
constexpr float kTapSlop = 20;
constexpr unsigned long kFramesASecond = 60;
// A screen that took longer than this to come gets a wait of twice its time instead of
// wait_screen's default 30 s.
constexpr unsigned long kDefaultWaitCovers = 15 * kFramesASecond;

Node* frontMostTaking(const std::vector<Node*>& touchable, Vec2 point)
{
    for (Node* node : touchable) {
        if (node->isShown() && node->getWorldBoundingBox().containsPoint(point))
            return node;
    }
    return nullptr;
}

// A text a flow line can carry as its last argument and give back unchanged.
bool fitsALine(const std::string& text)
{
    return !text.empty() && text.find_first_of("\r\n") == std::string::npos && text.front() != ' ' && text.front() != '\t'
           && text.back() != ' ' && text.back() != '\t';
}

// The text the node shows: its own, else its front-most shown caption (a button's label).
std::string captionOf(Node* node)
{
    Node* shown = frontMostShown(node, [](const Node& candidate) {
        const std::string* text = candidate.displayedText();
        return text && !text->empty();
    });
    return shown ? *shown->displayedText() : "";
}

}

std::string tapLine(Node* root, const std::vector<Node*>& touchable, Vec2 point)
{
    Node* under = frontMostTaking(touchable, point);
    // The replay taps the node's centre: it must reach the same node as the finger did.
    if (under && frontMostTaking(touchable, under->getWorldBoundingBox().center()) == under) {
        for (const std::string& selector : { under->getName(), captionOf(under) }) {
            if (fitsALine(selector) && tapTarget(root, selector).node == under)
                return "tap " + selector;
        }
    }
    return "touch " + flowPoint(point.x, point.y);
}

Result<void> Recorder::open(const std::string& path, const std::string& started)
{
    m_path = path;
    m_out.open(path, std::ios::binary | std::ios::trunc);
    m_out << "# Recorded in raro-sim's window (--record), " << started << ". Replay it with raro-sim --flow on a writable folder\n"
          << "# in the state this run began with (a new one for a first launch) and the same other options.\n"
          << std::flush;
    if (!m_out)
        return Error { "cannot write the recording " + path };
    return {};
}

void Recorder::observe(const std::string& event, const VariantMap& fields)
{
    if (event == "screen")
        m_reached.push_back({ fields.at("name").asString(), m_clock.frame() });
}

void Recorder::input(const WindowInput& input)
{
    const unsigned long now = m_clock.frame();
    switch (input.kind) {
    case WindowInput::Kind::Touch:
        if (input.phase == TouchPhase::Began)
            press(input.point);
        else if (input.phase == TouchPhase::Moved && m_down && std::hypot(input.point.x - m_from.x, input.point.y - m_from.y) > kTapSlop)
            m_moved = true;
        else if (input.phase == TouchPhase::Ended && m_down)
            release(input.point);
        return;
    case WindowInput::Kind::Scroll:
        reachScreens();
        waitUntil(now);
        writeDrag(input.point, input.to, static_cast<unsigned long>(input.frames));
        return;
    case WindowInput::Kind::Back:
        reachScreens();
        waitUntil(now);
        write("back", 1);
        return;
    case WindowInput::Kind::Background:
    case WindowInput::Kind::Foreground:
        reachScreens();
        waitUntil(now);
        write(input.kind == WindowInput::Kind::Background ? "background" : "foreground", 0);
        return;
    }
}

void Recorder::press(Vec2 point)
{
    reachScreens();
    m_down = true;
    m_moved = false;
    m_from = point;
    m_downFrame = m_clock.frame();
    m_tap = tapLine(SceneRunner::shared().getRunningScene(), EventDispatcher::shared().touchableNodes(), point);
}

void Recorder::release(Vec2 point)
{
    m_down = false;
    const unsigned long now = m_clock.frame();
    if (!m_moved) {
        // The tap comes when the finger lifts, as a button takes it; the screens the press saw
        // come first.
        reachScreens();
        waitUntil(now);
        write(m_tap, 1);
        return;
    }
    // The drag begins where the press did and moves once a frame until the finger lifted.
    waitUntil(m_downFrame);
    const unsigned long steps = std::max(1ul, now > m_downFrame + 1 ? now - m_downFrame - 1 : 1ul);
    writeDrag(m_from, point, steps);
}

void Recorder::writeDrag(Vec2 from, Vec2 to, unsigned long steps)
{
    // Down, a step a frame, up: the replay runs steps + 2 frames.
    write("drag " + flowPoint(from.x, from.y) + " " + flowPoint(to.x, to.y) + " " + std::to_string(steps), steps + 2);
}

void Recorder::finish()
{
    reachScreens();
    m_out.flush();
    if (!m_out && m_error.empty())
        m_error = "cannot write the recording " + m_path;
}

void Recorder::reachScreens()
{
    std::vector<Reached> reached;
    reached.swap(m_reached);
    for (const Reached& screen : reached) {
        // A new instance of the screen shown already needs no wait a replay could tell apart.
        if (screen.screen == m_screen)
            continue;
        const unsigned long took = screen.frame > m_synced ? screen.frame - m_synced : 0;
        std::string line = "wait_screen " + screen.screen;
        if (took > kDefaultWaitCovers)
            line += " " + std::to_string((2 * took + kFramesASecond - 1) / kFramesASecond);
        m_screen = screen.screen;
        write(line, 0);
        m_synced = std::max(m_synced, screen.frame);
    }
}

void Recorder::waitUntil(unsigned long frame)
{
    if (frame > m_synced)
        write("frames " + std::to_string(frame - m_synced), frame - m_synced);
}

void Recorder::write(const std::string& line, unsigned long frames)
{
    m_out << line << "\n" << std::flush;
    m_synced += frames;
    if (!m_out && m_error.empty())
        m_error = "cannot write the recording " + m_path;
}

}
