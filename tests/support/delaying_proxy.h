// A loopback HTTP server that passes every request on to another server on this machine and
// answers only after a random delay, as a busy or distant server would: for tests of what must not
// depend on when answers come.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace raro::test {

class DelayingProxy {
public:
    // Forwards to 127.0.0.1:targetPort; each answer waits a random 0 to maxDelayMs - 1 milliseconds.
    DelayingProxy(int targetPort, int maxDelayMs);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port { 0 };
};

}
