#include "host/trace.h"

#include "engine/base/monitor.h"
#include "engine/scene/scene_runner.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace raro;

namespace {

// A line is {"frame":N,"ev":EVENT} and then the fields in name order, each written as JSON text
// writes it: every kind of value, names and texts that need escaping, nested maps in name order.
TEST(TraceTest, ALineHoldsTheFrameTheEventAndTheFieldsInNameOrder)
{
    struct Case {
        unsigned long frame;
        std::string event;
        VariantMap fields;
        std::string line;
    };
    const Case cases[] = {
        { 0, "quit", {}, R"({"frame":0,"ev":"quit"})" },
        { 4294967296ul, "step", { { "line", 3 }, { "command", "tap \"Go\"" } }, R"({"frame":4294967296,"ev":"step","command":"tap \"Go\"","line":3})" },
        { 7, "e\n\"v\\", { { "z", Variant() }, { "a\t", true }, { "m", 2.5 }, { "n", std::numeric_limits<double>::infinity() } },
          R"({"frame":7,"ev":"e\n\"v\\","a\t":true,"m":2.5,"n":null,"z":null})" },
        { 12, "bridge_out",
          { { "receiver", "r" }, { "method", "isGameInstalled" }, { "params", VariantMap { { "packageName", "p\xc3\xa9" }, { "ndkIdentifier", "r" } } },
            { "list", VariantVector { 1, "x", VariantVector {} } } },
          "{\"frame\":12,\"ev\":\"bridge_out\",\"list\":[1,\"x\",[]],\"method\":\"isGameInstalled\",\"params\":{\"ndkIdentifier\":\"r\",\"packageName\":\"p\xc3\xa9\"},\"receiver\":\"r\"}" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(sim::Trace::formatLine(row.frame, row.event, row.fields), row.line) << row.event;
}

// What the monitor reports lands in the file line by line, each line ended and on disk at once.
TEST(TraceTest, EveryReportIsALineInTheFileAsSoonAsItIsReported)
{
    test::TempDir dir;
    sim::Trace trace(dir.file("trace.jsonl"));
    const unsigned long frame = SceneRunner::shared().getFrameCount();
    const std::string first = sim::Trace::formatLine(frame, "first", { { "a", 1 } }) + "\n";
    Monitor::report("first", { { "a", 1 } });
    EXPECT_EQ(test::readFile(dir.file("trace.jsonl")), first);
    Monitor::report("second", {});
    EXPECT_EQ(test::readFile(dir.file("trace.jsonl")), first + sim::Trace::formatLine(frame, "second", {}) + "\n");
    EXPECT_EQ(trace.error(), "");
}

}
