/*
 * Feeds hand-made HTTP answers to readServerAnswer and checks which of three outcomes follows: a
 * parsed object is returned, the failure callback runs, or the dropped callback runs. The outcome
 * depends on the process-wide foreground flag, the status, the body and whether a dropped callback
 * was supplied. A second test fixes where the body ends when it holds a zero byte.
 */
#include "src/delivery/server_answer_reading.h"

#include "src/core/utility.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

namespace {

TEST(ServerAnswerReadingTest, TheForegroundTheStatusAndAJsonObjectDecideWhoActs)
{
    enum class Expect { Read, Failed, Dropped };
    struct Case {
        bool foreground;
        bool dropsInTheBackground;
        long status;
        const char* body;
        Expect expect;
    };
    // Dropping comes before the status and body are judged: a background 500 is dropped, not
    // failed, when the handler drops. An empty object still counts as read, while a JSON array
    // fails despite its status of 200.
    const Case cases[] = {
        { true, true, 200, R"({"version":"4"})", Expect::Read },
        { true, true, 200, "{}", Expect::Read },
        { true, true, 200, R"(["version"])", Expect::Failed },
        { true, true, 200, "<html>broken</html>", Expect::Failed },
        { true, true, 200, "", Expect::Failed },
        { true, true, 500, R"({"version":"4"})", Expect::Failed },
        { true, true, 0, "", Expect::Failed },            // no answer at all
        { false, true, 200, R"({"version":"4"})", Expect::Dropped },
        { false, true, 500, "", Expect::Dropped },
        { false, false, 200, R"({"version":"4"})", Expect::Read }, // a handler that reads in the background
        { false, false, 404, "", Expect::Failed },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.foreground ? "foreground " : "background ") + std::to_string(row.status) + " " + row.body);
        Utility::isAppInForeGround = row.foreground;
        int failed = 0, dropped = 0;
        AnswerHandling handling { "Things Response Failed", [&] { ++failed; }, nullptr };
        // Setting whenDropped is what selects dropping. While it stays null, a background answer
        // is judged by status and body as in the foreground.
        if (row.dropsInTheBackground)
            handling.whenDropped = [&] { ++dropped; };
        test::EventRecorder events;
        const std::string body = row.body;
        const auto read = readServerAnswer(HttpResponse(row.status, std::vector<char>(body.begin(), body.end())), handling);

        EXPECT_EQ(read.has_value(), row.expect == Expect::Read);
        EXPECT_EQ(failed, row.expect == Expect::Failed ? 1 : 0);
        EXPECT_EQ(dropped, row.expect == Expect::Dropped ? 1 : 0);
        const auto prints = events.named("print");
        if (row.expect == Expect::Failed) {
            // The size is asserted first because the next line indexes the first print.
            ASSERT_EQ(prints.size(), 1u);
            EXPECT_EQ(prints[0].fields.at("text").asString(), "Things Response Failed");
        } else {
            EXPECT_TRUE(prints.empty());
        }
    }
    // The flag is process-wide, so it is put back for the tests that follow.
    Utility::isAppInForeGround = true;
}

TEST(ServerAnswerReadingTest, TheAnswerReadIsTheBodyUpToItsFirstZeroByte)
{
    Utility::isAppInForeGround = true;
    // The explicit length keeps the zero byte in the string: 15 characters of JSON, the zero and 8
    // of trailing text make 24. Without it the string would end at the zero and the test would
    // prove nothing.
    const std::string body("{\"version\":\"4\"}\0trailing", 24);
    const auto read = readServerAnswer(HttpResponse(200, std::vector<char>(body.begin(), body.end())), { "Failed", nullptr, nullptr });
    ASSERT_TRUE(read.has_value());
    // The body spells the key in lower case, so this lookup also shows that key case is ignored.
    EXPECT_EQ(read->getString("VERSION", ""), "4");
}

}
