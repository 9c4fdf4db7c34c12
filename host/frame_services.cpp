#include "host/frame_services.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/background_tasks.h"
#include "engine/services/http_client.h"
#include "engine/services/message_bridge.h"

namespace raro::sim {

void plugFrameServices()
{
    SceneRunner::shared().addFrameService(&MessageBridge::shared());
    SceneRunner::shared().addFrameService(&HttpClient::shared());
    // After the network: work that a download's end hands to workers is looked at in that frame.
    SceneRunner::shared().addFrameService(&BackgroundTasks::shared());
}

}
