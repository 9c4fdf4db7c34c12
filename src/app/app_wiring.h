// The calls that the lower folders of the app make upward, handed down once at start: the
// catalogue of screens to the screens, the loading screen and ViewManager; the services of the
// start-up sequence to ViewManager; the catalogue's drop of installed apps to the installed-app
// answers. AppHost does it on creation; a host that builds screens without one does it first.
#pragma once

namespace raro::app {

void wireTheApp();

}
