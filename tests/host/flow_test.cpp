/*
 * Feeds scripts as text to the flow parser and checks the commands or the error that come back;
 * nothing is executed. One test covers accepted lines and how their arguments are split into text,
 * numbers and JSON, the other covers lines that must be refused.
 */
#include "host/flow_verbs.h"

#include <gtest/gtest.h>

using namespace raro::sim;

namespace {

TEST(FlowTest, ParsesEveryCommandWithTheRestOfTheLineAsItsLastArgument)
{
    auto result = parseFlowScript("# a comment\n\nframes 3\ntap Glow Face\nwait_screen MainMenu 5\nwait_screen Beauty\n"
                            "bridge setAdsCacheStatus {\"admob\": {\"video\": true}}\ndrag 1 2 3 4\ndrag 1 2 3 4 6\n"
                            "assert_text Problem in Downloading\nshow Progressbar\nkey 35\ntap_tag 999\nwait_idle\n"
                            "  back  \ndump out dir/tree.json\n");
    ASSERT_TRUE(result.ok) << result.error;
    const auto& c = result.commands;
    ASSERT_EQ(c.size(), 14u);
    EXPECT_EQ(c[0].verb, "frames");
    EXPECT_EQ(c[0].numbers, std::vector<double> { 3 });
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].text, "Glow Face");
    EXPECT_EQ(c[2].text, "MainMenu");
    EXPECT_EQ(c[2].numbers, std::vector<double> { 5 });
    EXPECT_TRUE(c[3].numbers.empty());
    // The first word after the verb is the text, and the rest of the line is kept as JSON, spaces
    // included.
    EXPECT_EQ(c[4].text, "setAdsCacheStatus");
    EXPECT_EQ(c[4].json, "{\"admob\": {\"video\": true}}");
    EXPECT_EQ(c[5].numbers.size(), 4u);
    // The fifth number of a drag is optional, but the cases below show that 0 is refused for it.
    EXPECT_EQ(c[6].numbers.back(), 6);
    EXPECT_EQ(c[7].text, "Problem in Downloading");
    EXPECT_EQ(c[10].numbers, std::vector<double> { 999 });
    EXPECT_EQ(c[12].verb, "back");
    EXPECT_EQ(c[13].text, "out dir/tree.json");
}

TEST(FlowTest, RejectsMalformedLinesNamingTheLine)
{
    struct Case {
        const char* script;
        int line;
    };
    const Case cases[] = {
        { "frames\n", 1 },           { "frames 2\nframes -1\n", 2 },   { "frames 1.5\n", 1 },
        { "jump 3\n", 1 },           { "tap\n", 1 },                   { "tap_tag x\n", 1 },
        { "touch 1\n", 1 },          { "drag 1 2 3\n", 1 },            { "drag 1 2 3 4 0\n", 1 },
        { "back now\n", 1 },         { "bridge m {not json\n", 1 },   { "bridge m\n", 1 },
        { "show Nowhere\n", 1 },     { "wait_screen\n", 1 },           { "wait_idle soon\n", 1 },
        { "\n# c\nkey\n", 3 },       { "wait_screen A 0\n", 1 },
        // Numbers out of range are malformed too, never converted.
        { "wait_screen A 1e300\n", 1 }, { "wait_idle 1e300\n", 1 },      { "frames 1e300\n", 1 },
        { "touch 0 1e300\n", 1 },      { "drag 0 0 0 1e300\n", 1 },     { "tap_tag 1e300\n", 1 },
        { "key 3000000000\n", 1 },
    };
    for (const auto& row : cases) {
        auto result = parseFlowScript(row.script);
        EXPECT_FALSE(result.ok) << row.script;
        EXPECT_EQ(result.errorLine, row.line) << row.script;
        EXPECT_FALSE(result.error.empty());
        // An error discards the commands before it too: in "frames 2\nframes -1\n" the valid first
        // line is not returned.
        EXPECT_TRUE(result.commands.empty());
    }
}

}
