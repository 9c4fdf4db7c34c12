// Every flow under flows/ runs to its end, with the options it is written for, on each Java side.
#include "engine/services/json_text.h"
#include "tests/support/shipped_flows.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

using namespace raro;
namespace fs = std::filesystem;

namespace {

// Blank lines are passed over, so a newline at the end of the file does not hide the last event.
// The result is empty if the text has no other lines.
std::string lastLine(const std::string& text)
{
    std::istringstream in(text);
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            last = line;
    return last;
}

// A trace in a form two runs can share: the server's address and the writable folder named alike,
// and no wall-clock times (the run's "started", durations in "ms" and "wall_ms"). The rest,
// frames included, is the run's own: the built-in server's answers come in lockstep with frames.
std::vector<std::string> comparable(const std::string& trace, const std::string& writable)
{
    static const std::regex server(R"(http://127\.0\.0\.1:[0-9]+)");
    static const std::regex wallClock(R"re(("ms":[0-9.]+|"wall_ms":[0-9.]+|"started":"[^"]*"),?)re");
    std::vector<std::string> events;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        line = std::regex_replace(std::regex_replace(line, server, "SERVER"), wallClock, "");
        for (std::size_t at; (at = line.find(writable)) != std::string::npos;)
            line.replace(at, writable.size(), "WRITABLE");
        events.push_back(line);
    }
    return events;
}

// Every flow runs to its end with each Java side, and the two give the same trace, event for
// event.
TEST(ShippedFlowsTest, EveryFlowUnderFlowsRunsToItsEndWithTheSameTraceOnEitherJavaSide)
{
    int flows = 0;
    for (const auto& entry : fs::directory_iterator(std::string(RARO_SOURCE_DIR) + "/flows")) {
        if (entry.path().extension() != ".flow")
            continue;
        ++flows;
        const std::string name = entry.path().filename().string();
        auto options = test::shippedFlowOptions().find(name);
        ASSERT_NE(options, test::shippedFlowOptions().end()) << name << " is not in shippedFlowOptions: say which options it runs with";
        std::map<std::string, std::vector<std::string>> traces;
        for (const std::string& side : test::javaSides()) {
            test::TempDir dir;
            std::vector<std::string> arguments = { RARO_SIM_PATH, "--java", side, "--writable", dir.file("w"), "--flow", entry.path().string(),
                                                   "--trace", dir.file("trace.jsonl") };
            arguments.insert(arguments.end(), options->second.begin(), options->second.end());
            auto run = test::runProcess(arguments, 120);
            EXPECT_EQ(run.exitCode, 0) << name << " " << side << "\n" << run.err;
            EXPECT_EQ(run.err, "") << name << " " << side;
            const std::string trace = test::readFile(dir.file("trace.jsonl"));
            const Result<Variant> end = parseJsonText(lastLine(trace));
            ASSERT_TRUE(end) << name << " " << side << end.error();
            EXPECT_EQ(end->mapRef().at("ev").asString(), "flow_end") << name << " " << side;
            EXPECT_EQ(end->mapRef().at("status").asString(), "completed") << name << " " << side << " " << end->mapRef().at("reason").asString();
            traces[side] = comparable(trace, dir.file("w"));
        }
        if (traces.size() == 2) {
            EXPECT_EQ(traces["jvm"], traces["sim"]) << name;
        }
    }
    EXPECT_EQ(flows, static_cast<int>(test::shippedFlowOptions().size())) << "a flow in shippedFlowOptions is no longer shipped";
}

}
