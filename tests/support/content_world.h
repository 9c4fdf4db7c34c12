// A content pack for screen tests, set up as the app sets itself up: the view of a frame size with
// the resolution class, search paths and content scale factor a launch chooses for it (720x1280
// pixels, class "HD", unless told), the generated demo pack's interface sheet of that class
// (buttons, arrows) loaded from the pack folder, frame pictures for the exercises a test names, and
// whatever JSON files the test writes.
#pragma once

#include "engine/base/geometry.h"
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
    explicit ContentWorld(const std::vector<std::string>& exercises = {}, int frames = 3, Size frameSize = Size(720, 1280));
    void writePackFile(const std::string& name, const std::string& contents) const;
    // Copies the generated demo pack of the world's resolution class into the pack folder and
    // loads its sprite sheets as the loading screen does.
    void installDemoPack() const;
    // Touch began and ended at the centre of the front-most shown node so named, then one frame.
    bool tap(const std::string& name) const;
    bool tapTag(int tag) const;
    void frames(int count) const;
    std::string runningScreen() const;
    // Leads to one exercise list, as an adult beginner who chose category / subCategory.
    static void chooseList(const std::string& category, const std::string& subCategory);
    // The generated demo pack of the world's resolution class.
    static std::string demoPackFolder();
};

}
