/*
 * Records SIGINT or SIGTERM in one global that the run can poll, leaving the handler nothing else
 * to do.
 */
#include "host/interrupts.h"

#include <csignal>
#include <initializer_list>

namespace raro::sim {

namespace {

// volatile sig_atomic_t is a type a handler may write while normal code reads it.
volatile std::sig_atomic_t g_signal = 0;

void noteSignal(int signal)
{
    g_signal = signal;
}

}

void catchInterrupts()
{
    for (int signal : { SIGINT, SIGTERM }) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue; // started in the background by a shell, or under nohup: it stays ignored
        struct sigaction action {};
        action.sa_handler = &noteSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

int interruptSignal()
{
    return g_signal;
}

const char* signalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

}
