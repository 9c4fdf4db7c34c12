// The resolution classes of the content packs: the size the class's pictures are made for and its
// content scale factor (picture pixels per design point). One table for the app, which picks a
// class at launch and scales the pack's class-sized pictures by it, and for the pack generator.
#pragma once

#include "engine/base/geometry.h"

#include <string>

namespace raro::app {

struct ResolutionClass {
    const char* name;
    Size resourceSize;        // the full design space in the class's picture pixels
    float contentScaleFactor; // picture pixels per design point
};

// Largest first: "HDR", "HD", "SD".
extern const ResolutionClass kResolutionClasses[3];

// Chosen from the frame height alone, strictly greater-than: above 1280 "HDR", above 640 "HD", else "SD".
const ResolutionClass& resolutionClassForFrameHeight(float frameHeight);
// The content scale factor of the class so named: 0.25 "SD", 0.5 "HD", 1 for any other name.
float scaleForResolutionClass(const std::string& name);

}
