// raro-devserver: the demo maker's server on loopback.
//   raro-devserver --pack OUT [--port N] [--config FILE] [--log FILE]
// It prints "listening on http://127.0.0.1:PORT" once it accepts connections.
#include "tools/cli/command_line.h"
#include "engine/base/result.h"
#include "tools/devserver/demo_server.h"

#include <csignal>
#include <cstdio>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace {
// The signal handlers do nothing but set this flag, and main polls it. A handler may write only a
// few kinds of object, and volatile std::sig_atomic_t is one; the real shutdown locks and joins
// threads, which must not happen inside a handler.
volatile std::sig_atomic_t stopRequested = 0;

// A configuration is a small JSON object: more than this is no configuration (/dev/zero, a pack).
constexpr std::size_t kConfigurationLimit = 1 << 20;

raro::Result<std::string> readConfiguration(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return raro::Error { "cannot be read" };
    // One byte more than the limit is asked for, so that a file of exactly 1048576 bytes is
    // accepted while a longer one fills the extra byte and is refused, without reading an endless
    // file to its end.
    std::string text(kConfigurationLimit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here, so
    // only badbit counts as a read error.
    if (in.bad())
        return raro::Error { "cannot be read" };
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kConfigurationLimit)
        return raro::Error { "larger than 1 MiB; a configuration is a small JSON object" };
    return text;
}
}

int main(int argc, char** argv)
{
    CLI::App cli("The demo maker's server on 127.0.0.1: the app's form endpoints, the content packs and the promoted apps' pictures.",
                 "raro-devserver");
    raro::cli::describe(cli, "It prints \"listening on http://127.0.0.1:PORT\" once it serves, and runs until SIGINT or SIGTERM.\n"
                             "Exit codes: 0 stopped by a signal, 1 the port cannot be bound or the log could not be written,\n"
                             "2 a bad command line, configuration or pack folder.\n"
                             "Docs: README.md (\"The demo server\").");
    std::string pack, config, logFile;
    int port = 0;
    cli.add_option("--pack", pack, "the demo pack folder raro-pack wrote (with HDR/, HD/, SD/ and moreapps.zip)")
        ->required()
        ->check(CLI::ExistingDirectory);
    cli.add_option("--port", port, "the port on 127.0.0.1; 0 (the default) picks a free one")->check(raro::cli::numberIn(0, 65535));
    cli.add_option("--config", config, "a JSON object of answers by path: {\"/newparse/ads.php\": {\"status\": 500, \"body\": \"\", \"fault\": \"hang\"}}")
        ->check(CLI::ExistingFile);
    cli.add_option("--log", logFile, "append a JSON line per request to this file");
    if (auto done = raro::cli::parse(cli, argc, argv))
        return *done;

    // The option's check proves only that the directory exists; this one catches a directory that
    // is no pack before a port is taken.
    if (!raro::devserver::holdsAPack(pack)) {
        std::fprintf(stderr, "raro-devserver: --pack %s: no HDR, HD or SD folder inside; expected the folder raro-pack build or make wrote\n",
                     pack.c_str());
        return raro::cli::kBadCommandLine;
    }
    raro::devserver::DemoServer server(pack);
    if (!config.empty()) {
        const raro::Result<std::string> text = readConfiguration(config);
        const raro::Result<void> configured = text ? server.configure(*text) : raro::Error { text.error() };
        if (!configured) {
            std::fprintf(stderr, "raro-devserver: --config %s: %s\n", config.c_str(), configured.error().c_str());
            return raro::cli::kBadCommandLine;
        }
    }
    // The path is set without the server's lock, so it must be in place before start() launches
    // the threads that read it.
    server.setLogFile(logFile);
    if (!server.start(port)) {
        std::fprintf(stderr, "raro-devserver: cannot listen on 127.0.0.1:%d (is the port in use?)\n", port);
        return 1;
    }
    // The URL carries the port really bound, so with --port 0 this line is how a caller learns it.
    // The flush matters when stdout is a pipe, where the line would otherwise stay in the buffer.
    std::printf("listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    // A log that cannot be written is said once, when it first fails, and fails the run.
    bool logFailed = false;
    auto checkLog = [&] {
        if (logFailed || server.logFailure().empty())
            return;
        logFailed = true;
        std::fprintf(stderr, "raro-devserver: --log: %s; later lines are lost\n", server.logFailure().c_str());
    };
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        checkLog();
    }
    // stop() joins the serving thread, so the check after it also sees a log failure from requests
    // handled since the last 100 ms poll.
    server.stop();
    checkLog();
    return logFailed ? 1 : 0;
}
