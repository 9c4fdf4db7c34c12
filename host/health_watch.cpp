#include "host/health_watch.h"

#include "engine/scene/event_dispatcher.h"

#include <array>

namespace raro::sim {

namespace {

// The log's own prefixes for faults of the app and its content (see the engine's and the app's
// Log::write lines); a new kind of fault line gets its prefix here.
constexpr std::array<const char*, 13> kErrorPrefixes { "layout:", "popup:", "caption:", "sprite frame:", "sprite sheet:",
                                                      "picture:", "font:", "format:", "drawing:", "pictures:",
                                                      "Node::", "EventDispatcher:", "catalogue:" };

// Events by which the app answers a tap without changing its picture.
bool answersATap(const std::string& event)
{
    return event == "bridge_out" || event == "java_call" || event == "open_url" || event == "pref" || event == "http"
           || event == "download" || event == "screen" || event == "quit";
}

}

bool HealthWatch::isErrorLine(const std::string& line)
{
    for (const char* prefix : kErrorPrefixes) {
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

void HealthWatch::fail(std::string reason)
{
    if (m_failure.empty())
        m_failure = std::move(reason);
}

void HealthWatch::observe(const std::string& event, const VariantMap& fields)
{
    if (event == "log") {
        auto text = fields.find("text");
        if (text != fields.end() && isErrorLine(text->second.asString()))
            fail("an error line in the log: " + text->second.asString());
    }
    if (answersATap(event))
        m_handedOff = true;
}

void HealthWatch::afterFrame(const Scene* scene, const std::string& screen, bool pictureChanged, bool workInFlight,
                             unsigned long frame)
{
    // The tap first, then what answered it: a tap answered in its own frame is no pending tap.
    unsigned long taken = EventDispatcher::shared().takenTouchCount();
    if (taken != m_takenTouches && !m_tapFrame)
        m_tapFrame = frame;
    m_takenTouches = taken;
    if (scene != m_scene || pictureChanged || workInFlight || m_handedOff)
        m_tapFrame.reset();
    m_scene = scene;
    m_handedOff = false;
    if (m_tapFrame && frame - *m_tapFrame > kStuckFrames)
        fail("the screen " + screen + " took a tap at frame " + std::to_string(*m_tapFrame)
             + " and showed nothing for it for 30 simulated seconds");
}

}
