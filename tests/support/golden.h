// Golden pictures: a rendered frame compared with a reference PNG under tests/golden/, exactly.
// Drawing is deterministic and every build (GCC and clang, optimised or sanitized) draws the same
// bytes, so the references match to the pixel and one channel of one pixel off fails. A failure
// writes the actual picture, the expected one and a difference picture (different pixels in red
// over the dimmed reference) into a folder of the test's own under the test output, each
// comparison under its own number, and names all three in its message.
// With RARO_UPDATE_GOLDEN=1 in the environment a reference whose pixels differ is rewritten instead
// (scripts/update-goldens.sh does that for every reference); one that matches is left as it is.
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

struct GoldenResult {
    bool matches { false };
    std::string message; // what differed and where the three pictures were written
};

// The renderer's last frame against the reference NAME.png.
GoldenResult compareWithGolden(const Renderer& renderer, const std::string& name);
// A picture of straight RGBA bytes, rows top first, against the reference NAME.png.
GoldenResult compareWithGolden(int width, int height, const std::vector<unsigned char>& rgba, const std::string& name);

// True while the references are being rewritten (RARO_UPDATE_GOLDEN=1).
bool updatingGoldens();

// The log lines recorded so far that name a frame, picture, sprite sheet or font that could not be
// found or read, in the order they were written.
std::vector<std::string> missingArt(const EventRecorder& events);

}
