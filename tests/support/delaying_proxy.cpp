/*
 * Relays GET and POST requests to another loopback port, sleeping a random time before passing
 * each one on. One handler, built in the constructor, serves both methods and keeps the shared
 * random generator alive through its captures. The constructor binds the port before a thread of
 * its own starts listening, and the destructor stops the server so that this thread can be joined.
 */
#include "tests/support/delaying_proxy.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <random>

namespace raro::test {

DelayingProxy::DelayingProxy(int targetPort, int maxDelayMs) : m_server(std::make_unique<httplib::Server>())
{
    auto random = std::make_shared<std::mt19937>(std::random_device {}());
    // The library runs handlers on several threads at once and the generator is not thread-safe,
    // so the draw is locked. The sleep stays outside the lock, which lets requests overlap and
    // finish out of order.
    auto randomLock = std::make_shared<std::mutex>();
    auto forward = [=](const httplib::Request& request, httplib::Response& response) {
        int delay = 0;
        {
            std::lock_guard<std::mutex> lock(*randomLock);
            // maxDelayMs must be at least 1, or the range is empty: 1 means no delay, 50 gives 0
            // to 49.
            delay = std::uniform_int_distribution<int>(0, maxDelayMs - 1)(*random);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        httplib::Client target("127.0.0.1", targetPort);
        httplib::Headers headers;
        for (const auto& [name, value] : request.headers)
            if (name == "Range" || name == "If-Range")
                headers.emplace(name, value);
        const std::string type = request.get_header_value("Content-Type");
        auto answer = request.method == "POST" ? target.Post(request.path, headers, request.body, type) : target.Get(request.path, headers);
        if (!answer) {
            response.status = 502;
            return;
        }
        response.status = answer->status;
        for (const char* name : { "ETag", "Last-Modified", "Content-Range" })
            if (answer->has_header(name))
                response.set_header(name, answer->get_header_value(name));
        response.set_content(answer->body, answer->get_header_value("Content-Type"));
    };
    m_server->Get(".*", forward);
    m_server->Post(".*", forward);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The socket is bound already, so early connections wait in its queue; this only bounds the start.
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

DelayingProxy::~DelayingProxy()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

}
