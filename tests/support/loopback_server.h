// The real demo server as the app's server, for tests of the app's requests: it starts on a free
// loopback port when made, the app's server address and the HTTP client's wait a frame are set to
// it, and when it goes every transfer is cancelled before the server stops.
#pragma once

#include "tools/devserver/demo_server.h"

#include <string>

namespace raro::test {

class LoopbackServer final : public devserver::DemoServer {
public:
    // packFolder: the pack generator's output the server serves (the build's demo pack unless told).
    explicit LoopbackServer(const std::string& packFolder = RARO_DEMO_DIR);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Frames until the network is idle, at most maxFrames; a test failure when it is still busy
    // then. Returns the wall-clock seconds it took.
    double settle(int maxFrames = 600) const;
};

}
