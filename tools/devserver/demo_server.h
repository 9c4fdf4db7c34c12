// The demo maker's server on loopback: every form endpoint of the app with a configurable status
// and body, the content packs and the promoted apps' pictures from a generated demo pack, and a
// JSON-lines log of the requests it served. It runs on threads of its own; the app only talks to
// it over HTTP.
#pragma once

#include <atomic>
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
    // Replaces answers from a JSON object {"/newparse/x.php": {"status": 200, "body": "..."}}; false
    // with a reason when it is not such an object.
    bool configure(const std::string& json, std::string& error);
    void setAnswer(const std::string& path, Answer answer);

    // Binds 127.0.0.1 on the port (0 picks a free one) and serves on a thread; false when it cannot.
    bool start(int port);
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const;
    std::vector<LoggedRequest> requests() const;
    void setLogFile(const std::string& path) { m_logPath = path; }

private:
    void log(const LoggedRequest& request);

    std::string m_packFolder;
    std::map<std::string, Answer> m_answers;
    mutable std::mutex m_mutex;
    std::vector<LoggedRequest> m_requests;
    std::string m_logPath;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port { 0 };
};

}
