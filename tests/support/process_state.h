// What a fresh process starts with, put back between tests: the app's and the engine's process-wide
// services are ended (the next use makes them anew, as in a new process), the app's globals and the
// platform's settings return to their first values, and the frame services are plugged into the new
// scene runner as the tests' host does at start. So a suite run in one process passes as its tests
// do one per process: no test relies on what an earlier one left.
#pragma once

namespace raro::test {

// How long a frame waits for background work that is due (BackgroundTasks' lockstep) in tests.
constexpr double kBackgroundWaitSeconds = 30;

void resetProcessState();

// Calls resetProcessState before every test and after it, once the test's fixture has gone.
void installProcessStateReset();

}
