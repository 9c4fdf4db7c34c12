// What a run is checked for besides its flow's own asserts, kept up to date every frame so that a
// flow replayed from a monkey run (assert_healthy) fails where the monkey did:
//   - an error line in the log: a fault of the app or of its content (a layout without a node it
//     needs, a picture that does not decode, a frame missing from the cache, ...). Lines about the
//     outside world (a download that failed, a corrupt archive from the server) are expected and
//     are not errors;
//   - a screen that took a tap and then showed nothing for it for 30 simulated seconds: the same
//     scene, the same picture, no request or download in flight and nothing handed to the Java side,
//     a link or the store.
#pragma once

#include "engine/base/variant.h"

#include <optional>
#include <string>

namespace raro {
class Scene;
}

namespace raro::sim {

class HealthWatch {
public:
    static constexpr unsigned long kStuckFrames = 30 * 60;

    // True for a log line that tells of a fault of the app or its content.
    static bool isErrorLine(const std::string& line);

    // Every trace event, as it is reported.
    void observe(const std::string& event, const VariantMap& fields);
    // After each frame: the running scene, whether its picture changed, whether the network is busy.
    void afterFrame(const Scene* scene, const std::string& screen, bool pictureChanged, bool workInFlight, unsigned long frame);
    // The first failure seen; "" while all is well.
    const std::string& failure() const { return m_failure; }

private:
    void fail(std::string reason);

    std::string m_failure;
    const Scene* m_scene { nullptr };
    unsigned long m_takenTouches { 0 };
    bool m_handedOff { false };              // an event since the last frame that answers a tap
    std::optional<unsigned long> m_tapFrame; // the frame of a tap nothing has answered yet
};

}
