/*
 * Gives tests throwaway folders, a view of what the engine reports, and child processes to run.
 * TempDir underlies both WritableWorld, which points the engine's process-wide file and preference
 * services at it, and runProcess, which captures a child's output in it. EventRecorder takes over
 * the monitor's sink for its lifetime, then hands it back to the network guard. runProcess and
 * startProcess both pass their arguments through withJavaDefault before spawning. storedBool and
 * storedString move the shared writable path, so they change state that the whole process sees.
 */
#include "tests/support/test_world.h"

#include "engine/base/monitor.h"
#include "engine/services/file_utils.h"
#include "engine/services/json_text.h"
#include "engine/services/key_value_store.h"
#include "tests/support/network_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace raro::test {

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place, so the pattern is a mutable string that holds the
    // folder's real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "raro-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern + "/";
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

// A file that cannot be opened reads as an empty string, not as an error; readTrace then returns
// no events.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// getline adds no empty line after a final line end, while a blank line in the middle is kept as
// an empty string.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<VariantMap> readTrace(const std::string& path)
{
    std::vector<VariantMap> events;
    std::istringstream lines(readFile(path));
    for (std::string line; std::getline(lines, line);) {
        // ADD_FAILURE is not fatal: a bad line marks the test as failed and is left out, and the
        // lines after it are still read.
        const Result<Variant> parsed = parseJsonText(line);
        if (parsed && parsed->getType() == Variant::Type::Map)
            events.push_back(parsed->asMap());
        else
            ADD_FAILURE() << "a trace line that is not a JSON object: " << line;
    }
    return events;
}

std::vector<VariantMap> readTrace(const std::string& path, const std::string& event)
{
    std::vector<VariantMap> named;
    // The returned list is a temporary that lives as long as the loop, so matching events can be
    // moved out of it instead of copied.
    for (VariantMap& line : readTrace(path)) {
        if (valueOf(line, "ev").asString() == event)
            named.push_back(std::move(line));
    }
    return named;
}

EventRecorder::EventRecorder()
{
    // This sink stands where the guard's own would be, so it has to call the request check itself.
    Monitor::setSink([this](const std::string& event, const VariantMap& fields) {
        checkRequest(event, fields);
        m_events.push_back({ event, fields });
    });
}

EventRecorder::~EventRecorder()
{
    // The sink captures this, so it has to be replaced before m_events is destroyed.
    restoreGuardSink();
}

std::vector<Reported> EventRecorder::named(const std::string& event) const
{
    std::vector<Reported> out;
    for (const auto& reported : m_events) {
        if (reported.event == event)
            out.push_back(reported);
    }
    return out;
}

std::vector<std::string> EventRecorder::eventNames() const
{
    std::vector<std::string> names;
    for (const auto& reported : m_events)
        names.push_back(reported.event);
    return names;
}

bool logged(const EventRecorder& events, const std::string& text)
{
    for (const auto& line : events.named("log")) {
        if (line.fields.at("text").asString().find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::string logText(const EventRecorder& events)
{
    std::string text;
    for (const auto& line : events.named("log"))
        text += line.fields.at("text").asString() + "\n";
    return text;
}

WritableWorld::WritableWorld()
{
    // The store opens again in this folder, not in the last test's.
    KeyValueStore::destroyInstance();
    FileUtils::shared().setWritablePath(m_dir.path());
    FileUtils::shared().setBundleRoot(m_dir.path() + "bundle/");
}

WritableWorld::~WritableWorld()
{
    // This body runs before m_dir is destroyed, so the store closes while its folder still exists.
    KeyValueStore::destroyInstance();
}

}

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace raro::test {

namespace {

// True when every thread of this process but the caller is asleep (state S in its stat line).
bool otherThreadsSleep()
{
    const std::string self = std::to_string(gettid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string tid = task.path().filename().string();
        if (tid == self)
            continue;
        // A thread that ended since the listing reads as an empty text, which holds no ')' and so
        // does not count as awake.
        const std::string stat = readFile(task.path().string() + "/stat");
        // The thread's name stands in parentheses and may itself hold a ')', so the search runs
        // from the end; the state letter is two places on. In "12 (a) b) R 1" the last ')' leads
        // to R, which is not asleep.
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'S')
            return false;
    }
    return !error;
}

}

int forkWhenOtherThreadsSleep()
{
    // Twice in a row, a millisecond apart, so a thread that only just went to sleep counts too.
    for (int settled = 0, round = 0; settled < 2 && round < 1000; ++round) {
        // One waking thread puts the count back to zero. After 1000 rounds the fork goes ahead
        // even if the threads never settled.
        settled = otherThreadsSleep() ? settled + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return fork();
}

bool passesWithFileSizeLimit(unsigned long limitBytes, const std::function<bool()>& body)
{
    pid_t child = forkWhenOtherThreadsSleep();
    if (child < 0)
        return false;
    if (child == 0) {
        // A write past the limit raises SIGXFSZ, which by default ends the process; with it
        // ignored, the write returns EFBIG for body to deal with.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit { limitBytes, limitBytes };
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips the exit handlers and static destructors inherited from the parent, and
        // leaves copied stdio buffers unflushed, so nothing is printed twice.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {
bool isSim(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && std::filesystem::path(arguments[0]).filename() == "raro-sim";
}

// A raro-sim run's arguments with the simulated Java side unless they name one; raro-sim may be
// started through another program (env, strace), so its options go right after its path.
std::vector<std::string> withJavaDefault(std::vector<std::string> arguments)
{
    // Searching by file name finds raro-sim behind a wrapper: "env raro-sim --x" becomes "env
    // raro-sim --java sim --x". Without a raro-sim the list stays as it was.
    auto sim = std::find_if(arguments.begin(), arguments.end(),
                            [](const std::string& argument) { return std::filesystem::path(argument).filename() == "raro-sim"; });
    if (sim != arguments.end() && std::find(arguments.begin(), arguments.end(), "--java") == arguments.end())
        arguments.insert(sim + 1, { "--java", "sim" });
    return arguments;
}

// This process's environment for a child. A child with a Java machine runs without the leak
// check of a sanitized build: LeakSanitizer cannot scan such a process (its tracer faults on the
// machine's thread memory, and what the machine's libraries hold until exit, from compiled Java
// frames, no suppression can name). The same runs with the simulated Java side keep it.
std::vector<std::string> childEnvironment(bool runsJava)
{
    std::vector<std::string> environment;
    bool hadOptions = false;
    for (char** variable = environ; *variable; ++variable) {
        environment.emplace_back(*variable);
        if (runsJava && environment.back().rfind("ASAN_OPTIONS=", 0) == 0) {
            // When an option is repeated the last value wins, so appending overrides an earlier
            // detect_leaks=1.
            environment.back() += ":detect_leaks=0";
            hadOptions = true;
        }
    }
    if (runsJava && !hadOptions)
        environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    return environment;
}
}

std::string asanOptionsWithoutLeakCheck()
{
    const char* given = std::getenv("ASAN_OPTIONS");
    // With ASAN_OPTIONS set to a=1 this gives ASAN_OPTIONS=a=1:detect_leaks=0; when it is unset or
    // empty, no separator goes in front.
    return std::string("ASAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") + "detect_leaks=0";
}

// Output goes to files, not pipes, so a child that prints a lot cannot block on a full pipe while
// the loop only polls. The first argument must be the program's path, since posix_spawn does not
// search PATH.
ProcessResult runProcess(const std::vector<std::string>& given, double timeoutSeconds, const std::function<bool(int pid)>& whileRunning)
{
    std::vector<std::string> arguments = withJavaDefault(given);
    if (isSim(arguments) && std::find(arguments.begin(), arguments.end(), "--store") == arguments.end())
        arguments.insert(arguments.end(), { "--store", failingServerUrl() });
    const bool runsJava = std::find(arguments.begin(), arguments.end(), "jvm") != arguments.end();
    TempDir capture;
    const std::string outPath = capture.file("out"), errPath = capture.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointer arrays refer to the strings in arguments and environment, so neither list may
    // change before the spawn.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    ProcessResult result;
    std::vector<std::string> environment = childEnvironment(runsJava);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A program that could not start leaves exitCode at -1 and both outputs empty.
    if (spawned != 0)
        return result;
    // The bound only catches a hang, so it stretches with the emulator's slowdown.
#if defined(RARO_EMULATED)
    timeoutSeconds *= 5;
#endif
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    bool poking = static_cast<bool>(whileRunning);
    // With WNOHANG, waitpid returns 0 while the child still runs, so whileRunning gets its first
    // call before any sleep.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (poking)
            poking = !whileRunning(child);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // This wait reaps the killed child and fills in status, from which exitCode becomes
            // 128 + 9 = 137.
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.signalled = WIFSIGNALED(status);
    // Both files have to be read before the return, because capture deletes its folder when it
    // goes out of scope.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

// Unlike runProcess, this adds no --store and passes the environment on unchanged.
int startProcess(const std::vector<std::string>& given)
{
    const std::vector<std::string> arguments = withJavaDefault(given);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // The pid is unspecified after a failed spawn, so it is set back to -1 for the caller to test.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The pid must be that of a child that did start: kill() takes -1, startProcess's failure value,
// as every process it may signal.
void killNine(int pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool storedBool(const std::string& writable, const char* key)
{
    FileUtils::shared().setWritablePath(writable);
    // A store already open would still belong to its earlier folder, so it is closed before
    // shared() opens one here.
    KeyValueStore::destroyInstance();
    // The default makes a missing key look the same as a stored false.
    bool value = KeyValueStore::shared().getBool(key, false);
    KeyValueStore::destroyInstance();
    return value;
}

std::string storedString(const std::string& writable, const char* key)
{
    FileUtils::shared().setWritablePath(writable);
    KeyValueStore::destroyInstance();
    // A missing key and a stored empty string both read as "".
    std::string value = KeyValueStore::shared().getString(key, "");
    KeyValueStore::destroyInstance();
    return value;
}

std::vector<std::string> javaSides()
{
#ifdef RARO_HAVE_JVM
    return { "sim", "jvm" };
#else
    return { "sim" };
#endif
}

// gtest accepts only letters, digits and underscores in this suffix, so a new side's name must
// keep to them.
std::string javaSideName(const testing::TestParamInfo<std::string>& side)
{
    return side.param;
}

}
