// A phone's link on this machine: two network namespaces of their own, a server side (192.0.2.1)
// and a client side (192.0.2.2), joined through a third that carries the link:
//
//   server veth ─ bridge ─ tap ═ vde_switch ═ wirefilter (delay each way) ═ tap ─ bridge ─ veth client
//
// with nftables on the link's bridges dropping a share of the packets that enter from either side,
// and a cut that drops every packet until it is lifted. Needs root and Debian's iproute2,
// util-linux (unshare, nsenter), vde-switch, vde-wirefilter and nftables.
//
// Everything dies with the process that made it, even when it is killed: each namespace is held by
// a process that waits for the end of a pipe this process holds, and vde_switch and wirefilter
// end at the end of their standard input, another such pipe. The destructor closes the pipes and
// reaps the children; a namespace goes with the last process in it, and its devices with it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace raro::bench {

class MobileLink {
public:
    static constexpr const char* kServerAddress = "192.0.2.1";
    static constexpr const char* kClientAddress = "192.0.2.2";

    struct Settings {
        int delayMilliseconds { 150 }; // each way: a 300 ms round trip
        int lossPercent { 2 };         // of the packets sent each way
        int bytesPerSecond { 0 };      // the channel's bandwidth each way; 0 for the machine's own
    };

    // Why the link cannot be made here; "" when it can.
    static std::string unavailable()
    {
        if (geteuid() != 0)
            return "needs root to make network namespaces";
        for (const char* tool : { "/usr/bin/unshare", "/usr/bin/nsenter", "/usr/sbin/ip", "/usr/sbin/nft", "/usr/bin/vde_switch", "/usr/bin/wirefilter" }) {
            if (access(tool, X_OK) != 0)
                return std::string("needs ") + tool + " (scripts/setup.sh installs it)";
        }
        return "";
    }

    // Makes the link; error() says what failed when it could not.
    MobileLink(const std::string& folder, Settings settings) : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        m_server = holdNamespace();
        m_client = holdNamespace();
        m_link = holdNamespace();
        if (!m_server.pid || !m_client.pid || !m_link.pid) {
            m_error = "cannot start the namespaces' holders";
            return;
        }
        build(settings);
    }

    ~MobileLink()
    {
        for (Held* held : { &m_wirefilter, &m_switch, &m_link, &m_client, &m_server })
            release(*held);
    }

    MobileLink(const MobileLink&) = delete;
    MobileLink& operator=(const MobileLink&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // The command, run on the client side.
    std::vector<std::string> onClient(const std::vector<std::string>& command) const { return inside(m_client, command); }
    // Moves the calling thread onto the server side: the sockets it and the threads it starts open
    // from then on are there.
    bool enterServerSide() const
    {
        int handle = open(("/proc/" + std::to_string(m_server.pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        bool entered = handle >= 0 && setns(handle, CLONE_NEWNET) == 0;
        if (handle >= 0)
            close(handle);
        return entered;
    }
    // Cuts the link (every packet dropped) or lifts the cut.
    bool setCut(bool cut)
    {
        return cut ? nft("add table bridge cut; add chain bridge cut forward { type filter hook forward priority -10; policy drop; }")
                   : nft("delete table bridge cut");
    }

private:
    static constexpr const char* kIp = "/usr/sbin/ip";

    // Runs a command to its end; true when it exited 0. Its output goes to the link's log.
    bool run(const std::vector<std::string>& command)
    {
        pid_t child = spawn(command, -1);
        int status = 0;
        if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (m_error.empty())
                m_error = "failed: " + joined(command) + "\n" + log();
            return false;
        }
        return true;
    }

    struct Held {
        pid_t pid { 0 };
        int pipe { -1 }; // the write end: closing it ends the process
    };

    void build(const Settings& settings)
    {
        const std::string server = std::to_string(m_server.pid), client = std::to_string(m_client.pid);
        const std::vector<std::vector<std::string>> linkSide = {
            { kIp, "link", "set", "lo", "up" },
            { kIp, "tuntap", "add", "dev", "tapS", "mode", "tap" },
            { kIp, "tuntap", "add", "dev", "tapC", "mode", "tap" },
            { kIp, "link", "add", "brS", "type", "bridge" },
            { kIp, "link", "add", "brC", "type", "bridge" },
            { kIp, "link", "add", "vS", "type", "veth", "peer", "name", "eth0", "netns", server },
            { kIp, "link", "add", "vC", "type", "veth", "peer", "name", "eth0", "netns", client },
            { kIp, "link", "set", "tapS", "master", "brS" },
            { kIp, "link", "set", "vS", "master", "brS" },
            { kIp, "link", "set", "tapC", "master", "brC" },
            { kIp, "link", "set", "vC", "master", "brC" },
        };
        for (const auto& command : linkSide) {
            if (!run(inside(m_link, command)))
                return;
        }
        for (const char* device : { "tapS", "tapC", "brS", "brC", "vS", "vC" }) {
            if (!run(inside(m_link, { kIp, "link", "set", device, "up" })))
                return;
        }
        for (const auto& [side, address] : { std::pair<const Held*, const char*> { &m_server, kServerAddress }, { &m_client, kClientAddress } }) {
            if (!run(inside(*side, { kIp, "link", "set", "lo", "up" })) || !run(inside(*side, { kIp, "addr", "add", std::string(address) + "/24", "dev", "eth0" }))
                || !run(inside(*side, { kIp, "link", "set", "eth0", "up" })))
                return;
        }
        // Loss where a packet enters the link from either end, so each way loses its share once.
        if (!nft("add table bridge link; add chain bridge link forward { type filter hook forward priority 0; policy accept; }; "
                 "add rule bridge link forward iifname { \"vS\", \"vC\" } numgen random mod 100 < "
                 + std::to_string(settings.lossPercent) + " drop"))
            return;
        const std::string socket = m_folder + "/switch";
        m_switch = holdWith(inside(m_link, { "/usr/bin/vde_switch", "--hub", "--tap", "tapS", "--sock", socket }));
        for (int i = 0; i < 100 && !std::filesystem::exists(socket + "/ctl"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!std::filesystem::exists(socket + "/ctl")) {
            m_error = "vde_switch did not start\n" + log();
            return;
        }
        std::vector<std::string> wirefilter { "/usr/bin/wirefilter", "-v", socket + ":tap://tapC", "-d", std::to_string(settings.delayMilliseconds) };
        if (settings.bytesPerSecond > 0)
            wirefilter.insert(wirefilter.end(), { "-b", std::to_string(settings.bytesPerSecond) });
        m_wirefilter = holdWith(inside(m_link, wirefilter));
        if (!m_switch.pid || !m_wirefilter.pid)
            m_error = "cannot start vde_switch and wirefilter\n" + log();
    }

    bool nft(const std::string& commands) { return run(inside(m_link, { "/usr/sbin/nft", commands })); }

    std::vector<std::string> inside(const Held& side, const std::vector<std::string>& command) const
    {
        std::vector<std::string> full = { "/usr/bin/nsenter", "--net=/proc/" + std::to_string(side.pid) + "/ns/net", "--" };
        full.insert(full.end(), command.begin(), command.end());
        return full;
    }

    // A process that keeps a new network namespace until the pipe ends.
    Held holdNamespace() { return holdWith({ "/usr/bin/unshare", "--net", "--", "/bin/cat" }); }

    Held holdWith(const std::vector<std::string>& command)
    {
        int ends[2];
        Held held;
        if (pipe2(ends, O_CLOEXEC) != 0)
            return held;
        held.pid = spawn(command, ends[0]);
        close(ends[0]);
        held.pipe = ends[1];
        if (held.pid <= 0) {
            close(held.pipe);
            return {};
        }
        return held;
    }

    static void release(Held& held)
    {
        if (held.pipe >= 0)
            close(held.pipe);
        if (held.pid > 0) {
            int status = 0;
            // Each ends at the end of its input; one that has not after 5 s is ended.
            for (int i = 0; i < 100 && waitpid(held.pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(held.pid, &status, WNOHANG) == 0) {
                kill(held.pid, SIGKILL);
                waitpid(held.pid, &status, 0);
            }
        }
        held = {};
    }

    // Starts the command with input from the descriptor (or /dev/null) and output to the log.
    pid_t spawn(const std::vector<std::string>& command, int input)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string logPath = m_folder + "/link.log";
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const auto& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            child = 0;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    std::string log() const
    {
        std::ifstream in(m_folder + "/link.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::string joined(const std::vector<std::string>& command)
    {
        std::string text;
        for (const auto& part : command)
            text += (text.empty() ? "" : " ") + part;
        return text;
    }

    std::string m_folder;
    std::string m_error;
    Held m_server, m_client, m_link, m_switch, m_wirefilter;
};

}
