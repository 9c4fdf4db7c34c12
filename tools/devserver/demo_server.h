// The demo maker's server on loopback: every form endpoint of the app with a configurable status
// and body, the content packs and the promoted apps' pictures from a generated demo pack, and a
// JSON-lines log of the requests it served. It runs on threads of its own; the app only talks to
// it over HTTP.
#pragma once

#include "engine/base/result.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace raro::devserver {

struct Answer {
    int status { 200 };
    std::string body;
};

// How a path misbehaves: Reset (the connection drops halfway through the body), Hang (no answer
// until the fault is lifted or the server stops, at most two minutes; then the answer), Trickle
// (one byte every 50 ms), Truncate (a Content-Length larger than what is sent); None answers
// normally.
enum class Fault { None, Reset, Hang, Trickle, Truncate };

// The fault a configuration names ("reset", "hang", "trickle", "truncate"); false for any other name.
bool faultNamed(const std::string& name, Fault& fault);
// The names a configuration may use, comma-separated.
std::string faultNames();
// Whether the folder holds a pack of at least one resolution class (an HDR/, HD/ or SD/ folder).
bool holdsAPack(const std::string& folder);

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string body;
};

class DemoServer {
public:
    // packFolder: the generator's output (with HDR/, HD/, SD/ and moreapps.zip).
    explicit DemoServer(std::string packFolder);
    ~DemoServer();

    // The answers of a working world: no store update, the pack's content version, ads,
    // placements and promotion on.
    static std::map<std::string, Answer> defaultAnswers();
    // Replaces answers from a JSON object {"/newparse/x.php": {"status": 200, "body": "...",
    // "fault": "hang"}}; the reason when it is not such an object, has a key that is no
    // path the server answers or no field of an answer, or names an unknown fault, and then
    // nothing is changed.
    Result<void> configure(const std::string& json);
    void setAnswer(const std::string& path, Answer answer);
    void setFault(const std::string& path, Fault fault);
    // The paths a fault can be set on: every form endpoint, the three packs, the promoted apps' pictures.
    static std::vector<std::string> faultPaths();

    // Binds the address (127.0.0.1 unless a test's own network is given) on the port (0 picks a free
    // one) and serves on a thread; false when it cannot.
    bool start(int port, const std::string& address = "127.0.0.1");
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const;
    std::vector<LoggedRequest> requests() const;
    void setLogFile(const std::string& path) { m_logPath = path; }
    // What went wrong at the first log line that could not be written; "" while none failed.
    std::string logFailure() const;
    // Body bytes sent so far, over every answer; a client that has received a byte finds it counted.
    std::size_t bytesServed() const { return m_bytesServed; }
    // Body bytes sent so far for one path, over every answer to it.
    std::size_t bytesServed(const std::string& path) const;

private:
    void log(const LoggedRequest& request);
    // Counts body bytes as sent, or takes back those whose write failed.
    void countServed(const std::string& path, std::size_t bytes, bool sent);
    Fault faultFor(const std::string& path) const;
    // What an answer's body is read from: its size, and a reader of a window of it.
    struct Source {
        std::size_t size;
        std::function<bool(std::size_t offset, std::size_t length, char* out)> read;
    };
    // Sends the body with the path's fault, if any, a window at a time.
    void respond(const std::string& path, std::string body, const char* type, void* response);
    void respond(const std::string& path, Source source, const char* type, void* response);
    void serveFile(const std::string& file, const void* request, void* response);
    static std::string httpDate(long long seconds);

    std::string m_packFolder;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, Fault> m_faults;
    std::atomic<bool> m_stopping { false };
    std::atomic<std::size_t> m_bytesServed { 0 };
    std::map<std::string, std::size_t> m_bytesByPath; // under m_mutex
    mutable std::mutex m_mutex;
    std::vector<LoggedRequest> m_requests;
    std::string m_logPath;
    std::string m_logFailure;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port { 0 };
    std::string m_address { "127.0.0.1" };
};

}
