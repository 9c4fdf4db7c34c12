/*
 * Runs a small TCP server whose answers come from a callback. An acceptor thread takes connections
 * and starts one thread for each, where serve reads the request head, records it, runs the script
 * and closes the socket. The m_stopping flag is shared by the acceptor, the readers and the
 * Connection objects, and ends their loops. The mutex guards the recorded requests, which tests
 * may read while connections are running.
 */
#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace raro::test {

// The kernel may take only part of the bytes, so the loop goes on from the count already sent.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end the
// process.
bool ScriptedServer::Connection::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size() && !m_stopping) {
        ssize_t done = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0)
            return false;
        sent += static_cast<std::size_t>(done);
    }
    return sent == bytes.size();
}

// stepBytes must be at least 1, or the position never advances. Ten bytes in steps of 4 go out as
// 4, 4 and 2, with a pause after the last step too.
bool ScriptedServer::Connection::drip(const std::string& bytes, std::size_t stepBytes, std::chrono::milliseconds interval)
{
    for (std::size_t at = 0; at < bytes.size(); at += stepBytes) {
        if (!send(bytes.substr(at, stepBytes)))
            return false;
        // In short naps, so that a stopping server is not held up by a slow drip.
        for (auto slept = std::chrono::milliseconds(0); slept < interval && !m_stopping; slept += std::chrono::milliseconds(10))
            std::this_thread::sleep_for(std::min(std::chrono::milliseconds(10), interval - slept));
    }
    return !m_stopping;
}

void ScriptedServer::Connection::reset()
{
    // Lingering for zero seconds makes close drop unsent data and send the reset. Nothing happens
    // on the wire until serve closes the socket after the script returns.
    linger hard { 1, 0 };
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

ScriptedServer::ScriptedServer(Script script) : m_script(std::move(script))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    // The port stays 0, so the system picks a free one and getsockname reads it back. If any of
    // these calls fails, m_port remains 0 and no acceptor starts.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] {
        while (!m_stopping) {
            // The wait is cut to 50 milliseconds so that the loop notices m_stopping even when
            // nobody connects.
            pollfd waiting { m_listener, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    });
}

ScriptedServer::~ScriptedServer()
{
    // The acceptor is joined first: after that no thread can be added to m_connections, so the
    // list can be walked without the lock.
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
    ::close(m_listener);
}

void ScriptedServer::serve(int fd)
{
    std::string head;
    char buffer[4096];
    // The request head, read for at most a few seconds.
    for (int waits = 0; head.find("\r\n\r\n") == std::string::npos && waits < 100 && !m_stopping;) {
        pollfd readable { fd, POLLIN, 0 };
        if (::poll(&readable, 1, 50) <= 0) {
            ++waits;
            continue;
        }
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // Drops the blank line and any body bytes that came with it; a head cut short is kept whole.
    head = head.substr(0, head.find("\r\n\r\n"));
    {
        // Recorded before the script runs, so a client that has an answer will find its request
        // listed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(head);
    }
    Connection connection(fd, m_stopping);
    m_script(head, connection);
    ::close(fd);
}

std::vector<std::string> ScriptedServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::string ScriptedServer::header(const std::string& request, const std::string& name)
{
    // Starting with the line break ties the match to the start of a header line and passes over
    // the request line. For "GET /a HTTP/1.1\r\nRange: bytes=5-" and the name "range", the result
    // is "bytes=5-".
    const std::string wanted = "\r\n" + name + ":";
    for (std::size_t at = request.find("\r\n"); at != std::string::npos; at = request.find("\r\n", at + 2)) {
        if (strncasecmp(request.c_str() + at, wanted.c_str(), wanted.size()) != 0)
            continue;
        std::size_t begin = request.find_first_not_of(' ', at + wanted.size());
        std::size_t end = request.find("\r\n", at + 2);
        return begin == std::string::npos ? "" : request.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    return "";
}

}
