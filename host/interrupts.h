// SIGINT and SIGTERM end a run properly: the handler only notes the signal; the run finishes the
// frame under way, writes its end to the trace and exits 128 + the signal's number.
#pragma once

namespace raro::sim {

// Catches both signals from now on, unless the process was started with them ignored.
void catchInterrupts();
// The signal that asked the run to end, or 0.
int interruptSignal();
// "SIGINT", "SIGTERM".
const char* signalName(int signal);

}
