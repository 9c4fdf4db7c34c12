// nginx (Debian's nginx-light) as the server a benchmark measures against: started with a
// configuration of the benchmark's own on 127.0.0.1, on a free port, serving a folder, and ended
// with the object. Its access log gives the bytes it sent for each path.
#pragma once

#include "bench/processes.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace raro::bench {

// A port nothing listens on now.
inline int freePort()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

class Nginx {
public:
    // Serves work/www; locations: further configuration inside the server block.
    Nginx(const std::filesystem::path& work, int port, const std::string& locations = "") : m_work(work), m_port(port)
    {
        std::ofstream(work / "nginx.conf") << "daemon off;\n"
                                              "worker_processes 1;\n"
                                              "pid "
                                           << (work / "nginx.pid").string() << ";\nerror_log " << (work / "error.log").string()
                                           << ";\nevents { worker_connections 64; }\n"
                                              "http {\n"
                                              "  log_format sent '$request_uri $status $bytes_sent';\n"
                                              "  access_log "
                                           << (work / "access.log").string()
                                           << " sent;\n"
                                              "  sendfile on;\n"
                                              "  tcp_nopush on;\n"
                                              "  client_body_temp_path "
                                           << (work / "tmp").string() << ";\n  server {\n    listen 127.0.0.1:" << port
                                           << ";\n    root " << (work / "www").string() << ";\n" << locations << "  }\n}\n";
        std::filesystem::create_directories(work / "tmp");
        m_pid = spawn({ "/usr/sbin/nginx", "-p", work.string(), "-c", (work / "nginx.conf").string() });
        m_ready = waitFor([&] { return std::filesystem::exists(work / "nginx.pid"); }, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~Nginx() { stop(m_pid); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    static bool installed() { return std::filesystem::exists("/usr/sbin/nginx"); }
    bool ready() const { return m_ready; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string url(const std::string& file) const { return baseUrl() + "/" + file; }
    // Bytes nginx has sent for the path so far, by its log.
    std::size_t bytesSent(const std::string& file) const
    {
        std::ifstream log(m_work / "access.log");
        std::size_t total = 0;
        std::string uri, status;
        std::size_t bytes = 0;
        while (log >> uri >> status >> bytes) {
            if (uri == "/" + file)
                total += bytes;
        }
        return total;
    }

private:
    std::filesystem::path m_work;
    int m_port;
    pid_t m_pid { -1 };
    bool m_ready { false };
};

}
