// The platform's frame services plugged into the scene runner: the message bridge, then the HTTP
// client, so that incoming Java messages and finished network work are delivered in frame step 2.
// The host does this once before the app launches, and again for a scene runner made anew.
#pragma once

namespace raro::sim {

void plugFrameServices();

}
