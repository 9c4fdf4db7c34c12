/*
 * Picks random events by weight and returns them as flow lines, which the caller runs. The choice
 * depends on the seed, on the scene at that moment and on whether a server fault is switched on,
 * the one thing remembered between events besides the generator.
 */
#include "host/monkey.h"

#include "host/flow.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_runner.h"

#include <array>
#include <utility>

namespace raro::sim {

namespace {

enum class Kind { Tap, Touch, Drag, Back, Background, Wait, Fault };

struct Weighted {
    Kind kind;
    std::uint64_t weight;
};

// Mostly what a person does: taps on what can be tapped, some scrolling, waiting.
constexpr std::array<Weighted, 7> kEvents { { { Kind::Tap, 40 },
                                              { Kind::Touch, 10 },
                                              { Kind::Drag, 12 },
                                              { Kind::Back, 6 },
                                              { Kind::Background, 3 },
                                              { Kind::Wait, 22 },
                                              { Kind::Fault, 7 } } };

constexpr std::array<const char*, 4> kFaults { "reset", "hang", "trickle", "truncate" };

}

Monkey::Monkey(std::uint64_t seed, std::vector<std::string> faultPaths) : m_random(seed), m_faultPaths(std::move(faultPaths)) {}

// bound must be above zero, since it is the divisor.
std::uint64_t Monkey::below(std::uint64_t bound)
{
    // The engine's output is fixed by the standard; distributions are not, so the range is cut here.
    return m_random() % bound;
}

std::string Monkey::randomPoint()
{
    Size size = SceneRunner::shared().getVisibleSize();
    // Kept at 1 or more so that below() never divides by zero. A width of 720 gives x from 0 to
    // 719.
    auto width = static_cast<std::uint64_t>(size.width > 1 ? size.width : 1);
    auto height = static_cast<std::uint64_t>(size.height > 1 ? size.height : 1);
    return flowPoint(static_cast<float>(below(width)), static_cast<float>(below(height)));
}

std::string Monkey::tap()
{
    std::vector<Node*> shown;
    for (Node* node : EventDispatcher::shared().touchableNodes()) {
        if (node->isShown())
            shown.push_back(node);
    }
    // With nothing touchable on show, the tap falls back to a random point.
    if (shown.empty())
        return "touch " + randomPoint();
    Vec2 centre = shown[below(shown.size())]->getWorldBoundingBox().center();
    return "touch " + flowPoint(centre.x, centre.y);
}

std::vector<std::string> Monkey::nextEvent()
{
    std::uint64_t total = 0;
    // Without fault paths the fault weight counts as 0 and the total drops from 100 to 93. The
    // loop below must leave it out in the same way.
    for (const auto& event : kEvents)
        total += event.kind == Kind::Fault && m_faultPaths.empty() ? 0 : event.weight;
    std::uint64_t pick = below(total);
    Kind kind = Kind::Wait;
    for (const auto& event : kEvents) {
        std::uint64_t weight = event.kind == Kind::Fault && m_faultPaths.empty() ? 0 : event.weight;
        // Each weight passed over is taken off the pick. A pick of 55 loses 40 for Tap and 10 for
        // Touch; the 5 left is under 12, so Drag is chosen.
        if (pick < weight) {
            kind = event.kind;
            break;
        }
        pick -= weight;
    }
    switch (kind) {
    case Kind::Tap:
        return { tap() };
    case Kind::Touch:
        return { "touch " + randomPoint() };
    case Kind::Drag: {
        std::string from = randomPoint();
        std::string to = randomPoint();
        // 2 to 30 moves.
        return { "drag " + from + " " + to + " " + std::to_string(2 + below(29)) };
    }
    case Kind::Back:
        return { "back" };
    case Kind::Background:
        // Returned as one event, so the app is always brought back to the foreground after 1 to
        // 120 frames.
        return { "background", "frames " + std::to_string(1 + below(120)), "foreground" };
    case Kind::Wait:
        return { "frames " + std::to_string(1 + below(240)) };
    case Kind::Fault: {
        // One fault at a time, lifted by the next fault event, so the app meets a working server again.
        if (!m_faultyPath.empty())
            return { "server_fault " + std::exchange(m_faultyPath, "") + " none" };
        // Remembered so that the next fault event can lift it.
        m_faultyPath = m_faultPaths[below(m_faultPaths.size())];
        return { "server_fault " + m_faultyPath + " " + kFaults[below(kFaults.size())] };
    }
    }
    return { "frames 1" };
}

}
