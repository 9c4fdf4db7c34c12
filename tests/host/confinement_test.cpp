// Names that a content pack or a server answer gives the app are looked up inside the app's folders
// only: strace records every file the app touches, and none outside them is among them.
#include "src/delivery/server_contract.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
namespace fs = std::filesystem;

namespace {

constexpr const char* kStrace = "/usr/bin/strace";

// A relative name that climbs from any folder of the app to the absolute path (".." at the root
// stays at the root).
std::string climbingTo(const std::string& absolute)
{
    // 32 levels are more than the depth of the app's folders here, and surplus ones do no harm.
    // The leading slash of the absolute path is dropped because the climb already ends in one:
    // "/tmp/x" becomes 32 times "../" and then "tmp/x".
    std::string up;
    for (int level = 0; level < 32; ++level)
        up += "../";
    return up + absolute.substr(1);
}

// Plants two outside pictures, one named by a pack layout and one by the server's catalogue, each
// as an absolute and as a climbing path. The run must finish normally, touch neither file and log
// a refusal for all four names.
TEST(ConfinementTest, PackAndAnswerNamesThatLeaveTheAppsFoldersAreNeverOpened)
{
    // A trial run, since strace may be missing or tracing may be forbidden on this machine.
    if (test::runProcess({ kStrace, "-o", "/dev/null", "/bin/true" }).exitCode != 0)
        GTEST_SKIP() << "strace cannot trace here";
    test::TempDir dir;
    const std::string demoPicture = std::string(RARO_DEMO_DIR) + "/HD/pack/AgeBG.png";
    fs::create_directories(dir.file("outside"));
    // Separate file names for the two routes, so that a hit in the strace output tells which of
    // them let the name through.
    const std::string layoutPicture = dir.file("outside/from-layout.png"), answerPicture = dir.file("outside/from-answer.png");
    fs::copy_file(demoPicture, layoutPicture);
    fs::copy_file(demoPicture, answerPicture);

    // The get-started layout names the outside picture both ways, beside its own background.
    fs::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", dir.file("pack"), fs::copy_options::recursive);
    std::string layout = test::readFile(dir.file("pack/Getstarted.csb"));
    const std::string background = R"({"file":"Getstarted_1.png")";
    const std::size_t at = layout.find(background);
    // Without this anchor there is no place to insert at, and insert would throw on npos.
    ASSERT_NE(at, std::string::npos);
    // Both sprites go in front of the background's object, each followed by a comma, so the list
    // stays valid JSON.
    layout.insert(at, R"({"file":")" + layoutPicture + R"(","name":"escape_abs","type":"Sprite"},{"file":")" + climbingTo(layoutPicture)
                          + R"(","name":"escape_up","type":"Sprite"},)");
    test::writeFile(dir.file("pack/Getstarted.csb"), layout);

    devserver::DemoServer server(RARO_DEMO_DIR);
    ASSERT_TRUE(server.start(0));
    std::string catalogue = "{";
    // Slot 1 takes the absolute path and slot 2 the climbing one.
    const std::string paths[] = { answerPicture, climbingTo(answerPicture) };
    for (int slot = 1; slot <= 2; ++slot) {
        const std::string n = std::to_string(slot);
        catalogue += std::string(slot > 1 ? "," : "") + "\"Appname_" + n + "\":\"App " + n + "\",\"Path_" + n + "\":\"" + paths[slot - 1]
                     + "\",\"Enable_" + n + "\":\"1\",\"Onelink_" + n + "\":\"https://apps.example.invalid/" + n + "\",\"Prority_" + n
                     + "\":\"" + n + "\",\"Andpack_" + n + "\":\"pkg." + n + "\",\"Iospack_" + n + "\":\"ios." + n + "\"";
    }
    server.setAnswer(ServerPath::moreAppsCatalogue, { 200, catalogue + "}" });
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 30\nwait_idle 10\nshow MoreApps\nframes 2\n"
                                          "assert_screen MoreApps\n");

    // -f follows threads and child processes, and %file limits the record to calls that take a
    // file name. The leak check is turned off through -E because LeakSanitizer does not work under
    // ptrace, which strace uses.
    auto run = test::runProcess({ kStrace, "-f", "-qq", "-e", "trace=%file", "-E", test::asanOptionsWithoutLeakCheck(), "-o", dir.file("files.txt"), RARO_SIM_PATH,
                                  "--writable", dir.file("w"), "--server", server.baseUrl(), "--install-pack", dir.file("pack"), "--flow",
                                  dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") },
                                120);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string touched = test::readFile(dir.file("files.txt"));
    // The background's own picture must show up first, otherwise the absences checked below would
    // prove nothing.
    ASSERT_NE(touched.find("Getstarted_1.png"), std::string::npos) << "strace saw no picture lookup";
    EXPECT_EQ(touched.find("from-layout.png"), std::string::npos);
    EXPECT_EQ(touched.find("from-answer.png"), std::string::npos);
    std::set<std::string> refused;
    // Cuts subject and name out of each refusal. In "layout: '/x/a.png' refused..." the quote mark
    // is found at 6, the name starts at 9 and its closing quote is at 17, so the length is 17 - 6
    // - 3 = 8.
    for (const VariantMap& event : test::readTrace(dir.file("trace.jsonl"), "log")) {
        const std::string text = event.at("text").asString();
        const std::size_t quote = text.find(": '");
        if (text.find("' refused: it names a file outside the app's folders") != std::string::npos)
            refused.insert(text.substr(0, quote) + " " + text.substr(quote + 3, text.find("' refused") - quote - 3));
    }
    // A set, so it does not matter how often the same name was refused.
    EXPECT_EQ(refused, (std::set<std::string> { "layout " + layoutPicture, "layout " + climbingTo(layoutPicture),
                                                "more apps: picture " + answerPicture, "more apps: picture " + climbingTo(answerPicture) }));
}

}
