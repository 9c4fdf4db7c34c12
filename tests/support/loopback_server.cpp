/*
 * Runs the demo server inside the test process and points the app's configuration at it, so that
 * network screens can be driven frame by frame until their requests are done.
 */
#include "tests/support/loopback_server.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/http_client.h"
#include "src/core/app_config.h"

#include <gtest/gtest.h>

#include <chrono>

namespace raro::test {

LoopbackServer::LoopbackServer(const std::string& packFolder) : DemoServer(packFolder)
{
    // Port 0 lets the system pick a free port, so baseUrl() is read only after the start.
    EXPECT_TRUE(start(0)) << "the demo server cannot listen on 127.0.0.1";
    app::AppConfig::setServerBaseUrl(baseUrl());
    HttpClient::shared().setFrameWait(15);
}

LoopbackServer::~LoopbackServer()
{
    // Requests are cancelled while the server is still up, and only then is it stopped.
    HttpClient::shared().cancelAll();
    stop();
}

// Returns the real seconds spent, not the simulated frame time.
double LoopbackServer::settle(int maxFrames) const
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < maxFrames && SceneRunner::shared().hasWorkInFlight(); ++i)
        SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_FALSE(SceneRunner::shared().hasWorkInFlight()) << "the network is still busy after " << maxFrames << " frames";
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}
