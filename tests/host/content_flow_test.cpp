/*
 * Drives the simulator through content screens with scripted flows on the demo pack and checks
 * what it leaves behind. Each test writes or picks a flow, runs it to its end and then reads the
 * trace for events or the dumped node trees for what was on screen. The tree helpers find nodes by
 * tag or name, and the arrow checks build on them.
 */
#include "engine/services/json_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace raro;

namespace {

// Writable folder and trace have fixed names under dir, so a second run with the same dir would
// start from what the first one stored.
test::ProcessResult runOnDemoPack(const test::TempDir& dir, const std::string& flowPath)
{
    return test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w"), "--install-pack", std::string(RARO_DEMO_DIR) + "/HD/pack",
                              "--flow", flowPath, "--trace", dir.file("trace.jsonl") });
}

// The first node of a dumped tree, depth first, that the test accepts; null when none.
const VariantMap* findNode(const VariantMap& node, const std::function<bool(const VariantMap&)>& accepts)
{
    // The node itself is tested before its children, so a parent wins over its descendants. The
    // pointer returned points into the caller's tree and is valid only as long as that tree lives.
    if (accepts(node))
        return &node;
    for (const auto& child : node.at("children").vectorRef()) {
        if (const VariantMap* found = findNode(child.mapRef(), accepts))
            return found;
    }
    return nullptr;
}

const VariantMap* findTag(const VariantMap& node, int tag)
{
    // The count check comes first because a node may have no tag, and at must not be asked for a
    // missing key.
    return findNode(node, [&](const VariantMap& n) { return n.count("tag") && n.at("tag").asInt() == tag; });
}

// A dump that does not parse is reported with EXPECT, since gtest's ASSERT macros cannot be used
// in a function that returns a value. The caller then gets an empty Variant.
Variant readDump(const std::string& path)
{
    Result<Variant> tree = parseJsonText(test::readFile(path));
    EXPECT_TRUE(tree) << tree.error();
    return tree ? std::move(*tree) : Variant();
}

bool arrowShown(const std::string& dumpPath, int tag)
{
    // The tree is kept in a local because arrow points into it.
    Variant tree = readDump(dumpPath);
    const VariantMap* arrow = findTag(tree.mapRef(), tag);
    // A missing arrow also makes this function return false, which would pass for a hidden one.
    // This check makes the test fail in that case.
    EXPECT_NE(arrow, nullptr);
    return arrow && arrow->at("shown").asBool();
}

TEST(ContentFlowTest, TheContentJourneyRunsToTheAppsEndAndStoresTheAnswers)
{
    test::TempDir dir;
    auto run = runOnDemoPack(dir, std::string(RARO_SOURCE_DIR) + "/flows/content-journey.flow");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto trace = test::readTrace(dir.file("trace.jsonl"));
    std::vector<std::string> screens;
    // Later writes to a key replace earlier ones, so the map ends up with the last value the trace
    // shows.
    std::map<std::string, Variant> prefs;
    for (const auto& line : trace) {
        if (line.at("ev").asString() == "screen")
            screens.push_back(line.at("name").asString());
        if (line.at("ev").asString() == "pref")
            prefs[line.at("key").asString()] = line.at("value");
    }
    const std::vector<std::string> start = { "Progressbar", "GetstartedScence", "Gnder", "Yage", "Type", "MainMenu" };
    // Must hold before the first six screens are copied and the last one is read.
    ASSERT_GE(screens.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(screens.begin(), screens.begin() + 6), start);
    EXPECT_EQ(screens.back(), "MainMenu");
    // The flow opens the preview four times in all.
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

// Dumps the preview at the first item, one step further and at the last item, which is opened from
// the list. Tag 997 is the arrow back and 998 the arrow forward.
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
    // At the first item only the way forward is shown, in between both arrows are, and at the last
    // item only the way back.
    EXPECT_FALSE(arrowShown(dir.file("first.json"), 997));
    EXPECT_TRUE(arrowShown(dir.file("first.json"), 998));
    EXPECT_TRUE(arrowShown(dir.file("second.json"), 997));
    EXPECT_TRUE(arrowShown(dir.file("second.json"), 998));
    EXPECT_TRUE(arrowShown(dir.file("last.json"), 997));
    EXPECT_FALSE(arrowShown(dir.file("last.json"), 998));
}

// Hero Pose stands at positions 2 and 5, counted from 0. A preview that looked up its place by
// title would go from the second copy to Child Pose, the neighbour of the first. The walk over all
// seven positions and back would catch that.
TEST(ContentFlowTest, ThePreviewWalksAListWithARepeatedTitlePositionByPositionBothWays)
{
    test::TempDir dir;
    // For an adult beginner, Beauty / Posture with its group Quick Stretch opened lists Seated Twist,
    // Corpse Pose, Hero Pose, Child Pose (the group's members), Upward Dog, Hero Pose, Warrior One.
    const std::vector<std::string> listed = { "Seated Twist", "Corpse Pose", "Hero Pose", "Child Pose", "Upward Dog", "Hero Pose", "Warrior One" };
    // Adult and beginner are chosen on the way because the expected list holds for that profile.
    // List items are tapped by names with underscores, while the preview's title is checked with
    // spaces.
    std::string flow = "wait_screen GetstartedScence 10\ntap btnStart\nwait_screen Gnder 2\ntap btnMale\nwait_screen Yage 2\n"
                       "tap btnAdult\nwait_screen Type 2\ntap btnBegineer\nwait_screen MainMenu 2\ntap btn_Beauty\n"
                       "wait_screen Beauty 2\ntap Posture\nwait_screen LoadFloders 2\ntap Quick Stretch\nframes 2\n"
                       "tap Seated_Twist\nwait_screen PreviewScreen 2\nassert_text Seated Twist\n";
    // Starts at 1 because position 0 was checked on opening. Six taps lead to Warrior One.
    for (std::size_t i = 1; i < listed.size(); ++i)
        flow += "tap_tag 998\nframes 2\nassert_text " + listed[i] + "\n";
    flow += "dump " + dir.file("last.json") + "\n";
    // The decrement happens in the condition, so the body sees 5 down to 0: the first tap back
    // from position 6 must show Hero Pose at 5.
    for (std::size_t i = listed.size() - 1; i-- > 0;)
        flow += "tap_tag 997\nframes 2\nassert_text " + listed[i] + "\n";
    flow += "dump " + dir.file("first.json") + "\n";
    // The second copy, opened from the list, steps to its own neighbours.
    flow += "back\nwait_screen LoadFloders 2\ntap Hero_Pose\nwait_screen PreviewScreen 2\ntap_tag 998\nframes 2\nassert_text Warrior One\n"
            "tap_tag 997\nframes 2\ntap_tag 997\nframes 2\nassert_text Upward Dog\n";
    // The last part opens position 5, goes on to 6, then back over 5 to 4. Had the first copy been
    // opened, the step forward would show Child Pose.
    test::writeFile(dir.file("walk.flow"), flow);
    auto run = runOnDemoPack(dir, dir.file("walk.flow"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(arrowShown(dir.file("last.json"), 997));
    EXPECT_FALSE(arrowShown(dir.file("last.json"), 998));
    EXPECT_FALSE(arrowShown(dir.file("first.json"), 997));
    EXPECT_TRUE(arrowShown(dir.file("first.json"), 998));
}

TEST(ContentFlowTest, APopupTitleWhoseLayoutLacksItsBoundsKeepsItsScale)
{
    test::TempDir dir;
    const std::string pack = dir.file("pack");
    // The layout is edited below, so the test works on its own copy of the pack.
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", pack, std::filesystem::copy_options::recursive);
    std::string layout = test::readFile(pack + "/NormalPopupSingle.csb");
    const std::string boundsName = "\"txtTitleBounds\"";
    ASSERT_NE(layout.find(boundsName), std::string::npos);
    // Renaming the node leaves the layout well-formed, but a lookup of the bounds by name now
    // finds nothing.
    layout.replace(layout.find(boundsName), boundsName.size(), "\"txtTitleBox\"");
    test::writeFile(pack + "/NormalPopupSingle.csb", layout);
    test::writeFile(dir.file("popup.flow"), "wait_screen GetstartedScence 10\npopup createVersionUpdatePopup\nframes 30\n"
                                            "dump " + dir.file("popup.json") + "\n");
    auto run = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w"), "--install-pack", pack, "--flow", dir.file("popup.flow"),
                                  "--trace", dir.file("trace.jsonl") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Variant tree = readDump(dir.file("popup.json"));
    // Makes a predicate for findNode. It keeps only the pointer to the name, which is enough for
    // the string literals passed here.
    auto named = [](const char* name) { return [name](const VariantMap& n) { return n.at("name").asString() == name; }; };
    const VariantMap* content = findNode(tree.mapRef(), named("popupContent"));
    ASSERT_NE(content, nullptr);
    // Searched below the popup's content, so a node of the same name elsewhere in the tree cannot
    // be taken for it.
    const VariantMap* title = findNode(*content, named("txtTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->at("text").asString(), "UPDATE AVAILABLE");
    EXPECT_DOUBLE_EQ(title->at("scale_x").asDouble(), 1.0);
    EXPECT_TRUE(title->at("shown").asBool());
    std::vector<std::string> logs;
    for (const auto& line : test::readTrace(dir.file("trace.jsonl"))) {
        if (line.at("ev").asString() == "log" && line.at("text").asString().find("Bounds") != std::string::npos)
            logs.push_back(line.at("text").asString());
    }
    // The missing bounds are logged exactly once, and the line must name the node that was looked
    // for.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("'txtTitleBounds'"), std::string::npos);
}

}
