// The scene graph, the scheduler, the scene runner, weak callbacks and the bridge's deliveries are
// the main thread's alone. RARO_MAIN_THREAD_ONLY() checks it where RARO_CHECK_THREADS is on (the
// Debug and the sanitized builds): a call from another thread prints the function's name and
// aborts. Elsewhere it costs nothing.
#pragma once

namespace raro {

// The thread the process started on.
bool isMainThread();
// Aborts, naming the function, unless the caller is on the main thread.
void checkMainThread(const char* function);

}

#if RARO_CHECK_THREADS
#define RARO_MAIN_THREAD_ONLY() ::raro::checkMainThread(__PRETTY_FUNCTION__)
#else
#define RARO_MAIN_THREAD_ONLY() ((void)0)
#endif
