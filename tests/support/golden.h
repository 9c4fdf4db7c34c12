// Golden pictures: a rendered frame compared with a reference PNG under tests/golden/.
// A pixel counts as different when one of its channels differs by more than kChannelTolerance;
// the comparison fails when more than kDifferentShare of the pixels differ. A failure writes the
// actual picture and a difference picture (different pixels in red) beside the test's output.
// With RARO_UPDATE_GOLDEN=1 in the environment the reference is rewritten instead.
#pragma once

#include <string>

namespace raro {
class Renderer;
}

namespace raro::test {

constexpr int kChannelTolerance = 24;
constexpr double kDifferentShare = 0.002;

struct GoldenResult {
    bool matches { false };
    std::string message; // what differed and where the pictures were written
};

GoldenResult compareWithGolden(const Renderer& renderer, const std::string& name);

}
