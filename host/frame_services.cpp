/*
 * Registers the bridge and then the HTTP client with the current shared scene runner, by pointer.
 */
#include "host/frame_services.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/http_client.h"
#include "engine/services/message_bridge.h"

namespace raro::sim {

void plugFrameServices()
{
    SceneRunner::shared().addFrameService(&MessageBridge::shared());
    SceneRunner::shared().addFrameService(&HttpClient::shared());
}

}
