// What several benchmarks need around the program they measure: starting and ending a child
// process, a virtual display of their own, and the machine's load average to print beside figures.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace raro::bench {

// Starts the program (an absolute path) with the settings added to its environment; its output
// goes to /dev/null. -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    pid_t child = fork();
    if (child != 0)
        return child;
    for (const auto& setting : environment)
        putenv(const_cast<char*>(setting.c_str()));
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// SIGTERM, then SIGKILL after 5 s; the child is reaped either way.
inline void stop(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
}

inline bool waitFor(const std::function<bool()>& done, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The wall-clock seconds a shell command takes; -1 when it fails.
inline double timed(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "1.23 0.98 0.75": the load average over 1, 5 and 15 minutes.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Xvfb on a free display number, ended with the object.
class VirtualDisplay {
public:
    // screen is WxHxDEPTH.
    explicit VirtualDisplay(const std::string& screen)
    {
        if (!std::filesystem::exists("/usr/bin/Xvfb"))
            return;
        int number = 90;
        auto taken = [](int n) {
            return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock");
        };
        while (number < 200 && taken(number))
            ++number;
        const std::string name = ":" + std::to_string(number);
        m_server = spawn({ "/usr/bin/Xvfb", name, "-nolisten", "tcp", "-screen", "0", screen });
        if (waitFor([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 10))
            m_name = name;
    }
    ~VirtualDisplay() { stop(m_server); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or "" when Xvfb is missing or did not start.
    const std::string& name() const { return m_name; }

private:
    pid_t m_server { -1 };
    std::string m_name;
};

}
