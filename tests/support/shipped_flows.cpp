/*
 * Ties each flow's file name to the extra options it runs with, in a table built once on the first
 * call; an empty list means none.
 */
#include "tests/support/shipped_flows.h"

namespace raro::test {

const std::map<std::string, std::vector<std::string>>& shippedFlowOptions()
{
    static const std::map<std::string, std::vector<std::string>> options = {
        { "demo.flow", { "--ads", std::string(RARO_SOURCE_DIR) + "/flows/demo-ads.json", "--installed", "com.stridewell.sleepsounds" } },
        { "content-journey.flow", { "--install-pack", std::string(RARO_DEMO_DIR) + "/HD/pack" } },
        { "first-screens.flow", {} },
    };
    return options;
}

}
