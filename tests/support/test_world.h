// Shared test scaffolding: a fresh writable folder per test and a recorder of what the engine
// reports (the same events raro-sim writes to its trace).
#pragma once

#include "engine/base/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace raro::test {

// A new empty folder under the system's temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; } // ends with '/'
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& contents);
std::string readFile(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);
// The events of a trace file that raro-sim wrote, in order; a line that is not a JSON object
// fails the running test. With an event name, only the events of that kind ("ev").
std::vector<VariantMap> readTrace(const std::string& path);
std::vector<VariantMap> readTrace(const std::string& path, const std::string& event);

struct Reported {
    std::string event;
    VariantMap fields;
};

// Records every monitor report while it exists; requests are checked as ever (network_guard.h).
class EventRecorder {
public:
    EventRecorder();
    ~EventRecorder();
    const std::vector<Reported>& all() const { return m_events; }
    std::vector<Reported> named(const std::string& event) const;
    std::vector<std::string> eventNames() const;
    void clear() { m_events.clear(); }

private:
    std::vector<Reported> m_events;
};

// True when a log line the recorder holds contains text.
bool logged(const EventRecorder& events, const std::string& text);
// Every log line the recorder holds, one a line, for failure messages.
std::string logText(const EventRecorder& events);

// A writable folder set as the engine's, for tests that touch files or preferences.
class WritableWorld {
public:
    WritableWorld();
    ~WritableWorld();
    WritableWorld(const WritableWorld&) = delete;
    WritableWorld& operator=(const WritableWorld&) = delete;
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};

}

namespace raro::test {

struct ProcessResult {
    int exitCode { -1 };   // the exit status, or 128 + signal
    bool signalled { false }; // a signal ended it (it did not exit)
    std::string out;       // standard output
    std::string err;       // standard error
};

// fork() once every other thread of this process sleeps (bounded: at most about a second). The
// child holds only the calling thread, so a lock that another thread held at that moment, say
// inside the sanitizers' allocator, which has no fork handler, would stay held in it for ever.
int forkWhenOtherThreadsSleep();

// Runs body in a forked child in which no file may grow past limitBytes (as on a full disk, a
// write past it fails with EFBIG); true when the child ran to its end and body returned true.
bool passesWithFileSizeLimit(unsigned long limitBytes, const std::function<bool()>& body);

// Runs a program with arguments and no standard input, waiting at most timeoutSeconds
// (then it is killed and exitCode is 128 + SIGKILL). A raro-sim run given no --store gets the
// tests' failing server as its store, so that it never asks the built-in store address; one given
// no --java runs the simulated Java side (the tests that are about the Java side name theirs).
// While it runs, whileRunning (when given) is called with its pid every few milliseconds until it
// returns true.
ProcessResult runProcess(const std::vector<std::string>& arguments, double timeoutSeconds = 60,
                         const std::function<bool(int pid)>& whileRunning = {});

// "ASAN_OPTIONS=..." as this process has them, with the leak check off: for a run under strace,
// since LeakSanitizer cannot run under a tracer (other runs check for leaks).
std::string asanOptionsWithoutLeakCheck();

// Starts a program with arguments, its standard streams on /dev/null, and returns at once with
// its pid (-1 when it could not start); the caller waits for it. raro-sim runs the simulated Java
// side unless the arguments name one, as with runProcess.
int startProcess(const std::vector<std::string>& arguments);
// Kills a started program with SIGKILL and reaps it.
void killNine(int pid);

// A preference as the store in that writable folder holds it (the engine's writable path is set
// to the folder and the store reopened there, then closed again).
bool storedBool(const std::string& writable, const char* key);
std::string storedString(const std::string& writable, const char* key);
// The Java sides raro-sim has in this build ("sim", and "jvm" where a JDK was found), for tests
// run against each, and the test name suffix of one.
std::vector<std::string> javaSides();
std::string javaSideName(const testing::TestParamInfo<std::string>& side);

}
