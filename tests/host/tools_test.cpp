// The programs as a newcomer meets them: --help and --version, bad command lines, the demo
// server's start, and an installed copy that finds its files beside itself.
#include "src/delivery/server_contract.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
namespace fs = std::filesystem;

namespace {

// The name is also what --version must print in front of the number, so it has to match the
// program's own spelling.
struct Tool {
    const char* name;
    const char* path;
    std::vector<const char*> options; // every option --help must list
};

const Tool kTools[] = {
    { "raro-sim", RARO_SIM_PATH,
      { "--writable", "--flow", "--trace", "--frame", "--resources", "--server", "--store", "--timeout", "--network-wait", "--install-pack", "--screenshots",
        "--window", "--ads", "--installed", "--java", "--version", "--help" } },
    { "raro-pack", RARO_PACK_PATH, { "build", "check", "make", "--version", "--help" } },
    { "raro-devserver", RARO_DEVSERVER_PATH, { "--pack", "--port", "--config", "--log", "--version", "--help" } },
    { "raro-report", RARO_REPORT_PATH, { "TRACE", "DIR", "--version", "--help" } },
};

TEST(ToolsTest, EveryToolsHelpListsItsOptionsExitCodesAndDocsAndExitsZero)
{
    for (const auto& tool : kTools) {
        auto help = test::runProcess({ tool.path, "--help" });
        EXPECT_EQ(help.exitCode, 0) << tool.name << help.err;
        // A plain substring search: it shows that the word stands somewhere in the help, not that
        // it has an entry of its own.
        for (const char* option : tool.options)
            EXPECT_NE(help.out.find(option), std::string::npos) << tool.name << " " << option << "\n" << help.out;
        EXPECT_NE(help.out.find("Exit codes: 0"), std::string::npos) << tool.name;
        EXPECT_NE(help.out.find("Docs: "), std::string::npos) << tool.name;

        auto version = test::runProcess({ tool.path, "--version" });
        EXPECT_EQ(version.exitCode, 0) << tool.name;
        EXPECT_EQ(version.out, std::string(tool.name) + " 1.0.0\n") << tool.name;
    }
}

// The message is a fragment looked for in the error output, so a row need not repeat the whole
// text.
struct BadLine {
    std::vector<std::string> arguments;
    const char* message;
};

TEST(ToolsTest, ABadCommandLineNamesWhatIsWrongAndExitsTwo)
{
    test::TempDir dir;
    // Four config files, each wrong at another depth: JSON cut off in the middle, an unknown fault
    // value, an unknown field, and an unknown path.
    test::writeFile(dir.file("broken.json"), "{\"/newparse/ads.php\": {\"status\": 500,");
    test::writeFile(dir.file("typo.json"), R"({"/newparse/ads.php": {"status": 200, "fault": "hnag"}})");
    test::writeFile(dir.file("field.json"), R"({"/newparse/ads.php": {"stauts": 500}})");
    test::writeFile(dir.file("path.json"), R"({"/newparse/adz.php": {"status": 500}})");
    test::writeFile(dir.file("flow.txt"), "frames 1\n");
    const std::string demo = RARO_DEMO_DIR;
    // The unknown option comes once as the last word and once with a word after it, because a
    // parser can treat the two differently. /dev/zero has no end, so that row passes only if the
    // size limit is applied while reading.
    const BadLine cases[] = {
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--bogus" }, "unknown option --bogus" },
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--bogus", "1" }, "unknown option --bogus" },
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.path() }, "--flow" },
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--timeout", "1e300" }, "1e+300 is out of range" },
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--timeout", "soon" }, "'soon' is not a number" },
        { { RARO_SIM_PATH, "--flow", dir.file("flow.txt") }, "--writable" },
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--server", "http://[::1" }, "is not a URL: " },
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--store", "http://a b/" }, "is not a URL: " },
        { { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--server", "ftp://127.0.0.1/" }, "takes an http:// or https:// address" },
        { { RARO_PACK_PATH }, "subcommand" },
        { { RARO_PACK_PATH, "build" }, "OUT" },
        { { RARO_PACK_PATH, "make", dir.file("out") }, "OUT" },
        { { RARO_PACK_PATH, "unpack", dir.file("out") }, "unpack" },
        { { RARO_REPORT_PATH, dir.file("trace.jsonl") }, "DIR" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--port", "99999" }, "--port" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--port", "abc" }, "--port" },
        { { RARO_DEVSERVER_PATH, "--pack", dir.file("no-such-pack") }, "--pack" },
        { { RARO_DEVSERVER_PATH, "--port", "0" }, "--pack" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--config", dir.file("none.json") }, "--config" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--config", dir.file("broken.json") }, "broken.json" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--config", dir.file("typo.json") }, "unknown fault 'hnag' for /newparse/ads.php" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--config", dir.file("field.json") }, "unknown key 'stauts' for /newparse/ads.php" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--config", dir.file("path.json") }, "unknown key '/newparse/adz.php'" },
        { { RARO_DEVSERVER_PATH, "--pack", demo, "--config", "/dev/zero" }, "--config /dev/zero: larger than 1 MiB" },
        { { RARO_DEVSERVER_PATH, "--pack", dir.path() }, "no HDR, HD or SD folder inside" },
    };
    for (const auto& row : cases) {
        auto run = test::runProcess(row.arguments);
        // Status 2 is for a command line that cannot be used; a failure at run time, such as a
        // port in use, is 1.
        EXPECT_EQ(run.exitCode, 2) << row.arguments.back() << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << row.message << "\n" << run.err;
        // A wrong option at the end of the line must be reported as unknown, not as a known one
        // whose value was left out.
        EXPECT_EQ(run.err.find("needs a value"), std::string::npos) << run.err;
    }
}

// A raro-devserver started in the background on a free port, its output in files of dir.
struct RunningServer {
    // Stays 0 when the program could not be started. Such a server must not go to stopServer,
    // since kill with pid 0 signals the caller's whole process group. A port above 0 implies a pid
    // that is set.
    pid_t pid { 0 };
    // Stays 0 until the line that names the address has been read.
    int port { 0 };
    std::string printed;
};

// Sends the child's output to files, then polls the output file until the line with the port is
// there. The caller has to end the server with stopServer, which also collects its exit status.
// Both files are emptied when opened, so a later server in the same folder does not leave the
// earlier one's line to be read.
RunningServer startServer(const test::TempDir& dir, std::vector<std::string> arguments)
{
    const std::string out = dir.file("out"), err = dir.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The fixed arguments go in front, so the caller's options follow them. Port 0 lets the system
    // choose a free port, which is why the real one has to be read back from the output.
    arguments.insert(arguments.begin(), { RARO_DEVSERVER_PATH, "--pack", RARO_DEMO_DIR, "--port", "0" });
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, so that vector must not change from here
    // until the spawn. The list has to end with a null pointer.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    RunningServer server;
    // posix_spawn returns an error number rather than -1, and on failure the pid it leaves is
    // unspecified, hence the reset to 0.
    if (posix_spawn(&server.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        server.pid = 0;
    posix_spawn_file_actions_destroy(&actions);

    // Wait for the line, with a bound.
    for (int i = 0; server.pid && i < 2000 && server.printed.find('\n') == std::string::npos; ++i) {
        // 2000 rounds of 5 ms give the server at least ten seconds. Waiting for the line's end,
        // not just for some text, keeps a half-written port such as 54 of 54321 from being taken
        // for the whole.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.printed = test::readFile(out);
    }
    const std::string prefix = "listening on http://127.0.0.1:";
    // Searching backwards from position 0 matches only at the very start. stoi stops at the
    // newline, so "54321\n" gives 54321; any other output leaves the port at 0.
    if (server.printed.rfind(prefix, 0) == 0)
        server.port = std::stoi(server.printed.substr(prefix.size()));
    return server;
}

// Stops it with SIGTERM; its exit status.
int stopServer(const RunningServer& server)
{
    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);
    // A server killed by the signal gives 128 + 15 = 143, so a 0 shows that it caught SIGTERM and
    // ended by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ToolsTest, TheDemoServerSaysWhereItListensServesThereAndStopsOnASignal)
{
    test::TempDir dir;
    RunningServer server = startServer(dir, {});
    ASSERT_NE(server.pid, 0);
    ASSERT_GT(server.port, 0) << server.printed;
    httplib::Client client("127.0.0.1", server.port);
    auto answer = client.Post(ServerPath::storeVersion, "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "0");
    EXPECT_EQ(stopServer(server), 0);

    // A second server on the port the first one holds cannot listen, and says so.
    RunningServer first = startServer(dir, {});
    ASSERT_GT(first.port, 0) << first.printed;
    auto second = test::runProcess({ RARO_DEVSERVER_PATH, "--pack", RARO_DEMO_DIR, "--port", std::to_string(first.port) }, 10);
    EXPECT_EQ(second.exitCode, 1) << second.out;
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port) + " (is the port in use?)"), std::string::npos)
        << second.err;
    EXPECT_EQ(stopServer(first), 0);
}

TEST(ToolsTest, TheDemoServerSaysOnceThatItsLogCannotBeWrittenAndFailsAtTheEnd)
{
    test::TempDir dir;
    // On Linux /dev/full can be opened, but writes to it fail for lack of space, so the log breaks
    // at its first line and not at the start of the program.
    RunningServer server = startServer(dir, { "--log", "/dev/full" });
    ASSERT_GT(server.port, 0) << server.printed;
    httplib::Client client("127.0.0.1", server.port);
    // Several requests, so that a message repeated for each failed line would show.
    for (int request = 0; request < 3; ++request)
        ASSERT_TRUE(client.Post(ServerPath::storeVersion, "", "application/x-www-form-urlencoded"));
    EXPECT_EQ(stopServer(server), 1);
    // Read only after the server has ended, when its error output is complete. Comparing the whole
    // text proves that the message came once and nothing else did.
    const std::string err = test::readFile(dir.file("err"));
    const std::string line = "raro-devserver: --log: cannot write to /dev/full: No space left on device; later lines are lost\n";
    EXPECT_EQ(err, line);
}

TEST(ToolsTest, AnInstalledSimFindsItsDemoBesideItselfFromAnyFolder)
{
    test::TempDir dir;
    auto install = test::runProcess({ RARO_CMAKE_COMMAND, "--install", RARO_BUILD_DIR, "--prefix", dir.file("prefix") }, 120);
    ASSERT_EQ(install.exitCode, 0) << install.err;
    for (const char* file : { "bin/raro-sim", "bin/raro-pack", "bin/raro-devserver", "bin/raro-report", "share/raro/demo/resources/fonts/arial.ttf", "share/raro/demo/resources/fonts/LICENSE-LiberationSans.txt",
                              "share/raro/demo/HD/data.zip", "share/raro/flows/demo.flow" })
        EXPECT_TRUE(fs::exists(dir.file("prefix/") + file)) << file;
    // Moved elsewhere after installing, it still finds what lies beside it.
    fs::rename(dir.file("prefix"), dir.file("moved"));
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 30\nassert_screen GetstartedScence\n");
    // No --resources is given, so the program has to locate the demo itself; the flow completes
    // only if the first screen comes up.
    auto run = test::runProcess({ dir.file("moved/bin/raro-sim"), "--writable", dir.file("w"), "--flow", dir.file("flow.txt") });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Its help names the docs it was installed with, not the source tree's.
    auto help = test::runProcess({ dir.file("moved/bin/raro-sim"), "--help" });
    // The expected path lies in the moved folder, so one fixed at build or install time would fail
    // here.
    EXPECT_NE(help.out.find("Docs: " + dir.file("moved/share/doc/Raro/raro-sim.md")), std::string::npos) << help.out;
    EXPECT_TRUE(fs::exists(dir.file("moved/share/doc/Raro/raro-sim.md")));
}

}
