// A small content pack for screen tests, made with the demo pack generator's own code: a stage of
// 720x1280 pixels (design 1152 x 2048, class "HD"), the button frames, frame pictures for the
// exercises a test names, and whatever JSON files the test writes.
#pragma once

#include "tests/support/test_world.h"

#include <string>
#include <vector>

namespace raro {
class Node;
}

namespace raro::test {

class ContentWorld : public WritableWorld {
public:
    // exercises: titles in file form, each with `frames` pictures in the frame cache.
    explicit ContentWorld(const std::vector<std::string>& exercises = {}, int frames = 3);
    void writePackFile(const std::string& name, const std::string& contents) const;
    // Copies the generated demo pack of class "HD" into the pack folder and loads its sprite sheets.
    void installDemoPack() const;
    // Touch began and ended at the centre of the front-most shown node so named, then one frame.
    bool tap(const std::string& name) const;
    bool tapTag(int tag) const;
    void frames(int count) const;
    std::string runningScreen() const;
};

}
