// A bare TCP server on loopback whose answers a test writes byte by byte: broken chunk framing,
// lying lengths, resets, answers dripped at a given rate, any header. Each connection is read up
// to the end of its request head, handed to the script on a thread of its own, then closed.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace raro::test {

class ScriptedServer {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {}
        // False once the peer is gone or the server stops.
        bool send(const std::string& bytes);
        // Sends bytes in steps of stepBytes, one step every interval.
        bool drip(const std::string& bytes, std::size_t stepBytes, std::chrono::milliseconds interval);
        // Ends the connection with a TCP reset instead of an orderly close.
        void reset();

    private:
        int m_fd;
        const std::atomic<bool>& m_stopping;
    };
    // request: the request head as received (request line and headers).
    using Script = std::function<void(const std::string& request, Connection& connection)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // The head of every request so far, in the order they arrived.
    std::vector<std::string> requests() const;

    // The value of a header in a request head ("" when absent); the name ignores case.
    static std::string header(const std::string& request, const std::string& name);

private:
    void serve(int fd);

    Script m_script;
    int m_listener { -1 };
    int m_port { 0 };
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}
