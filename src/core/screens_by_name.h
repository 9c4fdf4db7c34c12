// Screens open one another by class name, so that no screen includes another and core/ and
// delivery/ include no screen at all: AppHost hands down the app's catalogue of screens
// (src/app/screen_catalog.h) before the first scene runs.
#pragma once

#include "engine/scene/scene.h"

#include <string>

namespace raro::app {

// The class names of the screens, as the catalogue knows them.
namespace ScreenName {
inline constexpr const char* Progressbar = "Progressbar";
inline constexpr const char* GetstartedScence = "GetstartedScence";
inline constexpr const char* Gnder = "Gnder";
inline constexpr const char* Yage = "Yage";
inline constexpr const char* Type = "Type";
inline constexpr const char* MainMenu = "MainMenu";
inline constexpr const char* Beauty = "Beauty";
inline constexpr const char* LoadFloders = "LoadFloders";
inline constexpr const char* PreviewScreen = "PreviewScreen";
inline constexpr const char* MoreApps = "MoreApps";
}

using ScreenMaker = RefPtr<Scene> (*)(const std::string& name);

// Set once at start; the same maker for the whole process, so nothing resets it.
void setScreenMaker(ScreenMaker maker);
// A new scene of the named screen; null when no screen has that name or no maker is set.
RefPtr<Scene> newScreen(const std::string& name);
// Replaces the running scene with a new scene of the named screen.
void openScreen(const std::string& name);

}
