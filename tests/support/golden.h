// Golden pictures: a rendered frame compared with a reference PNG under tests/golden/.
// A pixel counts as different when one of its channels differs by more than kChannelTolerance;
// the comparison fails when more than kDifferentShare of the pixels differ. A failure writes the
// actual picture and a difference picture (different pixels in red) beside the test's output.
// With RARO_UPDATE_GOLDEN=1 in the environment the reference is rewritten instead.
// A picture drawn without its art shows nothing in its place, so a golden test also fails on every
// engine log line that says a frame, picture, sprite sheet or font was missing (missingArt).
#pragma once

#include "tests/support/test_world.h"

#include <string>
#include <vector>

namespace raro {
class Renderer;
}

namespace raro::test {

// Drawing is deterministic, so the references match to the pixel; the share left over is well
// under what a 4-point shift of the smallest button (the 140-point back arrow) changes, about 0.08%.
constexpr int kChannelTolerance = 24;
constexpr double kDifferentShare = 0.0002;

struct GoldenResult {
    bool matches { false };
    std::string message; // what differed and where the pictures were written
};

GoldenResult compareWithGolden(const Renderer& renderer, const std::string& name);

// The log lines recorded so far that name a frame, picture, sprite sheet or font that could not be
// found or read, in the order they were written.
std::vector<std::string> missingArt(const EventRecorder& events);

}
