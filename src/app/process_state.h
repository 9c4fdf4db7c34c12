// What a process holds for the app's whole life: the app's and the engine's process-wide services
// and the app's globals. Ending them lets the same process launch the app again as a new process
// would (a relaunch in the desktop host, a fresh start between tests).
#pragma once

namespace raro::app {

// Takes the app's globals' first values; call it once at start, before anything changes them.
void rememberFirstProcessState();
// Ends every process-wide instance (the next use makes it anew), the last made first, so the app's
// handlers end before the services they hold requests, downloads and bridge registrations of; then
// puts the app's globals back to their first values.
void endProcessState();

}
