// Every screen class of the app by name, so that a host can open any of them.
#pragma once

#include "engine/scene/scene.h"

#include <string>
#include <vector>

namespace raro::app {

// A new scene of the named screen class; null when no screen has that name.
RefPtr<Scene> createScreenNamed(const std::string& name);
std::vector<std::string> screenNames();

}
