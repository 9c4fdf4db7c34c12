// The names the screens look up while the shipped flows run are the names raro-pack check holds a
// pack against: a lookup missing from the list would leave the check blind to it.
#include "engine/base/format.h"
#include "engine/scene/node.h"
#include "host/options.h"
#include "host/simulator.h"
#include "src/core/utility.h"
#include "src/app/pack_needs.h"
#include "tests/support/process_state.h"
#include "tests/support/shipped_flows.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <set>

using namespace raro;
namespace PackNeeds = raro::app::PackNeeds;

namespace {

std::set<std::string>& lookedUp()
{
    static std::set<std::string> names;
    return names;
}

void record(const std::string& name)
{
    lookedUp().insert(name);
}

// Every name on a path of the list, and each page name its page views can take.
std::set<std::string> namesTheCheckKnows()
{
    constexpr int kPagesAtMost = 64;
    std::set<std::string> names;
    for (const auto& layout : PackNeeds::layouts()) {
        for (const auto& path : layout.nodes)
            for (const auto& step : path)
                names.insert(step.name);
        for (const auto& step : layout.pageView)
            names.insert(step.name);
        for (int page = 1; !layout.pageNameFormat.empty() && page <= kPagesAtMost; ++page)
            names.insert(format(layout.pageNameFormat.c_str(), page));
    }
    return names;
}

}

TEST(PackNeedsLookupTest, EveryNodeTheScreensLookUpInTheShippedFlowsIsOneThePackIsCheckedFor)
{
    // Nodes the app makes and names itself, not the pack's.
    const std::set<std::string> ownNodes = { app::Utility::popupLayerName };
    for (const auto& [flow, extra] : test::shippedFlowOptions()) {
        test::TempDir dir;
        // The simulated Java side: the screens' lookups are the same on both, and a Java machine
        // would stay in this process for every test after this one.
        std::vector<std::string> arguments = { "raro-sim", "--java", "sim", "--writable", dir.file("w"), "--flow",
                                               std::string(RARO_SOURCE_DIR) + "/flows/" + flow };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<const char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(argument.c_str());
        sim::Options options;
        ASSERT_FALSE(sim::parseOptions(static_cast<int>(argv.size()), argv.data(), options).has_value()) << flow;
        Node::setNameLookupObserver(record);
        {
            sim::Simulator simulator(options);
            EXPECT_EQ(simulator.run(), sim::ExitCode::Done) << flow;
        }
        Node::setNameLookupObserver(nullptr);
        test::resetProcessState();
    }
    ASSERT_FALSE(lookedUp().empty());
    const std::set<std::string> known = namesTheCheckKnows();
    std::string missing;
    for (const auto& name : lookedUp()) {
        if (!known.count(name) && !ownNodes.count(name))
            missing += " '" + name + "'";
    }
    EXPECT_EQ(missing, "") << "the screens look these up, and src/app/pack_needs.cpp does not list them";
}
