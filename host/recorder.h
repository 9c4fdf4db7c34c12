// raro-sim --record: what a person does in the window, written as a flow that replays it. A tap
// names what it tapped by the most specific selector that finds it again (its name, else the text
// it shows, else the point); a press that moves, and a turn of the mouse wheel, is a drag; the back key and the window's trips to
// the background are their own lines. Before each line come the waits that bring a replay to the
// same place: a wait_screen for each screen the run went through since the line before (so a tap
// is followed by the wait for the screen it led to), then the frames the person let pass there.
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/result.h"
#include "engine/base/variant.h"
#include "host/window.h"

#include <fstream>
#include <string>
#include <vector>

namespace raro {
class Node;
}

namespace raro::sim {

class Trace;

// The line that taps what a finger at the point takes: `tap NAME` or `tap TEXT` when that line
// finds this very node again and its centre takes the touch too, else `touch X Y`. touchable is
// what takes touches, front-most first (EventDispatcher::touchableNodes).
std::string tapLine(Node* root, const std::vector<Node*>& touchable, Vec2 point);

class Recorder {
public:
    // The trace is the recording's clock: its frames count from the start of the run.
    explicit Recorder(const Trace& clock) : m_clock(clock) {}

    // Starts the flow file with a comment saying what it is; the reason when it cannot be written.
    Result<void> open(const std::string& path, const std::string& started);
    // The trace's events: the screens the run goes through.
    void observe(const std::string& event, const VariantMap& fields);
    // What the person did, before the app is told of it.
    void input(const WindowInput& input);
    // The run ends: the waits for the screens reached since the last line.
    void finish();
    // Why a line could not be written; "" while all is well.
    const std::string& error() const { return m_error; }

private:
    struct Reached {
        std::string screen;
        unsigned long frame;
    };
    void press(Vec2 point);
    void release(Vec2 point);
    // The wait_screen lines for the screens since the line before.
    void reachScreens();
    // A frames line up to the frame, from where the replay stands.
    void waitUntil(unsigned long frame);
    void writeDrag(Vec2 from, Vec2 to, unsigned long steps);
    // A line that the replay runs for that many frames.
    void write(const std::string& line, unsigned long frames);

    const Trace& m_clock;
    std::ofstream m_out;
    std::string m_path;
    std::string m_error;
    std::vector<Reached> m_reached; // screens since the last line, in order
    std::string m_screen;           // the screen a replay shows after the last line
    unsigned long m_synced { 0 };   // the frame a replay stands at after the last line
    // The finger: where and when it went down, and what a tap there would be.
    bool m_down { false };
    bool m_moved { false };
    Vec2 m_from;
    unsigned long m_downFrame { 0 };
    std::string m_tap;
};

}
