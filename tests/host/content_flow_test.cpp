#include "engine/services/json_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace raro;

namespace {

std::vector<VariantMap> readTrace(const std::string& path)
{
    std::vector<VariantMap> lines;
    std::istringstream in(test::readFile(path));
    for (std::string line; std::getline(in, line);) {
        Variant parsed;
        std::string error;
        if (parseJsonText(line, parsed, error))
            lines.push_back(parsed.asMap());
    }
    return lines;
}

test::ProcessResult runOnDemoPack(const test::TempDir& dir, const std::string& flowPath)
{
    return test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w"), "--install-pack", std::string(RARO_DEMO_DIR) + "/HD/pack",
                              "--flow", flowPath, "--trace", dir.file("trace.jsonl") });
}

// The node with this tag in a dumped tree; null when none.
const VariantMap* findTag(const VariantMap& node, int tag)
{
    if (node.count("tag") && node.at("tag").asInt() == tag)
        return &node;
    for (const auto& child : node.at("children").vectorRef()) {
        if (const VariantMap* found = findTag(child.mapRef(), tag))
            return found;
    }
    return nullptr;
}

bool arrowShown(const std::string& dumpPath, int tag)
{
    Variant tree;
    std::string error;
    EXPECT_TRUE(parseJsonText(test::readFile(dumpPath), tree, error)) << error;
    const VariantMap* arrow = findTag(tree.mapRef(), tag);
    EXPECT_NE(arrow, nullptr);
    return arrow && arrow->at("shown").asBool();
}

TEST(ContentFlowTest, TheContentJourneyRunsToTheAppsEndAndStoresTheAnswers)
{
    test::TempDir dir;
    auto run = runOnDemoPack(dir, std::string(RARO_SOURCE_DIR) + "/flows/content-journey.flow");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto trace = readTrace(dir.file("trace.jsonl"));
    std::vector<std::string> screens;
    std::map<std::string, Variant> prefs;
    for (const auto& line : trace) {
        if (line.at("ev").asString() == "screen")
            screens.push_back(line.at("name").asString());
        if (line.at("ev").asString() == "pref")
            prefs[line.at("key").asString()] = line.at("value");
    }
    const std::vector<std::string> start = { "Progressbar", "GetstartedScence", "Gnder", "Yage", "Type", "MainMenu" };
    ASSERT_GE(screens.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(screens.begin(), screens.begin() + 6), start);
    EXPECT_EQ(screens.back(), "MainMenu");
    EXPECT_EQ(std::count(screens.begin(), screens.end(), "PreviewScreen"), 4);
    EXPECT_EQ(prefs["Gender"].asString(), "Male");
    EXPECT_EQ(prefs["Age"].asString(), "Adult");
    EXPECT_EQ(prefs["XP"].asString(), "Begineers");
    EXPECT_EQ(prefs["FirstFun"], Variant(false));
    // The last line ended the app: the flow completed, and its end is the trace's last event.
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[trace.size() - 2].at("ev").asString(), "quit");
    EXPECT_EQ(trace.back().at("ev").asString(), "flow_end");
    EXPECT_EQ(trace.back().at("status").asString(), "completed");
}

TEST(ContentFlowTest, ThePreviewsArrowsHideAtTheEndsOfTheList)
{
    test::TempDir dir;
    // The inner level of "Deep Focus" lists Plank_Pose first and Sun_Salutation last.
    test::writeFile(dir.file("ends.flow"),
                    "wait_screen GetstartedScence 10\ntap btnStart\nwait_screen Gnder 2\ntap btnMale\nwait_screen Yage 2\n"
                    "tap btnAdult\nwait_screen Type 2\ntap btnBegineer\nwait_screen MainMenu 2\ntap btn_Beauty\n"
                    "wait_screen Beauty 2\ntap Glow Face\nwait_screen LoadFloders 2\ntap Deep Focus\nframes 2\n"
                    "tap Plank_Pose\nwait_screen PreviewScreen 2\ndump " + dir.file("first.json") + "\n"
                    "tap_tag 998\nframes 2\ndump " + dir.file("second.json") + "\n"
                    "back\nwait_screen LoadFloders 2\ntap Sun_Salutation\nwait_screen PreviewScreen 2\n"
                    "dump " + dir.file("last.json") + "\n");
    auto run = runOnDemoPack(dir, dir.file("ends.flow"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(arrowShown(dir.file("first.json"), 997));
    EXPECT_TRUE(arrowShown(dir.file("first.json"), 998));
    EXPECT_TRUE(arrowShown(dir.file("second.json"), 997));
    EXPECT_TRUE(arrowShown(dir.file("second.json"), 998));
    EXPECT_TRUE(arrowShown(dir.file("last.json"), 997));
    EXPECT_FALSE(arrowShown(dir.file("last.json"), 998));
}

}
