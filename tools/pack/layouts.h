// The demo pack's layout files, in the layout format of docs/layout-format.md, with the node names,
// tags and animation clips the app's screens and popups look for.
#pragma once

#include <string>

namespace raro::pack {

std::string getstartedLayout();
std::string genderLayout();
std::string ageLayout();
std::string levelLayout();
std::string mainSceneLayout();
std::string settingsLayout();
std::string popupLayout(bool twoButtons);

}
