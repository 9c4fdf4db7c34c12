// raro-devserver: the demo maker's server on loopback.
//   raro-devserver --pack OUT [--port N] [--config FILE] [--log FILE]
// --port 0 (the default) picks a free port; the port is printed on the first line.
#include "tools/devserver/demo_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
}

int main(int argc, char** argv)
{
    std::string pack, config, logFile;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--pack")
            pack = value;
        else if (name == "--port")
            port = std::atoi(value.c_str());
        else if (name == "--config")
            config = value;
        else if (name == "--log")
            logFile = value;
        else {
            std::fprintf(stderr, "raro-devserver: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (pack.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: raro-devserver --pack OUT [--port N] [--config FILE] [--log FILE]\n");
        return 2;
    }
    raro::devserver::DemoServer server(pack);
    if (!config.empty()) {
        std::ifstream in(config);
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in || !server.configure(text.str(), error)) {
            std::fprintf(stderr, "raro-devserver: bad configuration %s: %s\n", config.c_str(), error.c_str());
            return 2;
        }
    }
    server.setLogFile(logFile);
    if (!server.start(port)) {
        std::fprintf(stderr, "raro-devserver: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%d\n", server.port());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
