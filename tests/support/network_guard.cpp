/*
 * Points the app at a server set up to fail, and fails the running test when a request goes to a
 * port this process does not listen on. guardTheNetwork starts that server and appends a listener,
 * which before each test sets both app addresses to it and installs checkRequest as the Monitor's
 * sink. For a reported request, checkRequest takes the port from the URL and looks for it among
 * this process's listening sockets in the kernel's table. One process-wide holder keeps the server
 * from guardTheNetwork until endTheNetworkGuard.
 */
#include "tests/support/network_guard.h"

#include "engine/base/monitor.h"
#include "src/core/app_config.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace raro::test {

namespace {

// Null until guardTheNetwork has a server that listens, and null again after endTheNetworkGuard.
std::unique_ptr<devserver::DemoServer>& failingServer()
{
    static std::unique_ptr<devserver::DemoServer> server;
    return server;
}

// The loopback ports a socket of this process listens on: listening sockets from the kernel's
// table whose inode is one of this process's open files.
std::set<int> portsThisProcessServes()
{
    std::set<std::string> ownSockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // A descriptor can close between the listing and the reading of its link; such an entry is
        // skipped.
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        // The link reads like socket:[12345]: 14 characters less 9, taken from position 8, leave
        // 12345, the form the table uses for an inode.
        if (!linkError && target.rfind("socket:[", 0) == 0)
            ownSockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<int> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const auto colon = local.find(':');
        // 0A marks a listening socket. Without this test, the local ports of this process's open
        // connections would count as served too.
        if (state != "0A" || colon == std::string::npos || !ownSockets.count(inode))
            continue;
        const std::string address = local.substr(0, colon);
        if (address == "0100007F" || address == "00000000")
            ports.insert(std::stoi(local.substr(colon + 1), nullptr, 16));
    }
    return ports;
}

// The port of an http://127.0.0.1:PORT/... or http://localhost:PORT/... address; -1 for any other.
int loopbackPort(const std::string& url)
{
    for (const std::string origin : { "http://127.0.0.1:", "http://localhost:" }) {
        if (url.rfind(origin, 0) != 0)
            continue;
        std::size_t digits = 0;
        const std::string rest = url.substr(origin.size());
        // Six digits at most keep stoi within range; a seventh then fails the check below. So
        // 8080/x gives 8080, while 8080x and 1234567 give -1.
        while (digits < rest.size() && digits < 6 && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits == 0 || (digits < rest.size() && rest[digits] != '/' && rest[digits] != '?'))
            return -1;
        return std::stoi(rest.substr(0, digits));
    }
    return -1;
}

// Before each test: the app's addresses at the failing server, and the check as the sink.
class FreshAddresses final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        app::AppConfig::setServerBaseUrl(failingServerUrl());
        app::AppConfig::setStoreBaseUrl(failingServerUrl());
        restoreGuardSink();
    }
};

}

void guardTheNetwork()
{
    // No pack folder, and every form endpoint failing: a request here never gets a usable answer.
    auto server = std::make_unique<devserver::DemoServer>("/nonexistent/raro-failing-server");
    for (const auto& [path, answer] : devserver::DemoServer::defaultAnswers())
        server->setAnswer(path, { 503, "" });
    if (!server->start(0)) {
        std::fprintf(stderr, "the tests' failing server cannot listen on 127.0.0.1\n");
        std::abort();
    }
    failingServer() = std::move(server);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshAddresses);
}

void endTheNetworkGuard()
{
    failingServer().reset();
}

std::string failingServerUrl()
{
    return failingServer() ? failingServer()->baseUrl() : "";
}

void checkRequest(const std::string& event, const VariantMap& fields)
{
    if (event != "http" && event != "download")
        return;
    // A request report without a url counts as an empty address, which has no loopback port and so
    // fails the test.
    const auto found = fields.find("url");
    const std::string url = found == fields.end() ? "" : found->second.asString();
    const int port = loopbackPort(url);
    // The port table is read anew for each loopback request, because tests start and stop servers
    // as they run.
    if (port < 0 || !portsThisProcessServes().count(port))
        ADD_FAILURE() << "the app sent a request to " << url << ", where no server this test started listens";
}

void restoreGuardSink()
{
    Monitor::setSink(&checkRequest);
}

}
