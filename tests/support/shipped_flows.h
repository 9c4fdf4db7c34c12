// The flows under flows/ and the options each is written for, beyond --writable, --flow and --trace.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace raro::test {

const std::map<std::string, std::vector<std::string>>& shippedFlowOptions();

}
