// Every flow under flows/ runs to its end, with the options it is written for.
#include "engine/services/json_text.h"
#include "tests/support/shipped_flows.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using namespace raro;
namespace fs = std::filesystem;

namespace {


std::string lastLine(const std::string& text)
{
    std::istringstream in(text);
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            last = line;
    return last;
}

TEST(ShippedFlowsTest, EveryFlowUnderFlowsRunsToItsEnd)
{
    int flows = 0;
    for (const auto& entry : fs::directory_iterator(std::string(RARO_SOURCE_DIR) + "/flows")) {
        if (entry.path().extension() != ".flow")
            continue;
        ++flows;
        const std::string name = entry.path().filename().string();
        auto options = test::shippedFlowOptions().find(name);
        ASSERT_NE(options, test::shippedFlowOptions().end()) << name << " is not in shippedFlowOptions: say which options it runs with";
        test::TempDir dir;
        std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", entry.path().string(), "--trace",
                                               dir.file("trace.jsonl") };
        arguments.insert(arguments.end(), options->second.begin(), options->second.end());
        auto run = test::runProcess(arguments, 120);
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.err;
        EXPECT_EQ(run.err, "") << name;
        Variant end;
        std::string error;
        ASSERT_TRUE(parseJsonText(lastLine(test::readFile(dir.file("trace.jsonl"))), end, error)) << name << error;
        EXPECT_EQ(end.mapRef().at("ev").asString(), "flow_end") << name;
        EXPECT_EQ(end.mapRef().at("status").asString(), "completed") << name << " " << end.mapRef().at("reason").asString();
    }
    EXPECT_EQ(flows, static_cast<int>(test::shippedFlowOptions().size())) << "a flow in shippedFlowOptions is no longer shipped";
}

}
