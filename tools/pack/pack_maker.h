// `raro-pack make SRC OUT`: the three resolution classes from one pack tree at the largest class.
// For each class ("HDR" 1, "HD" 0.5, "SD" 0.25) it writes OUT/CLASS/pack, the tree the app unpacks,
// and OUT/CLASS/data.zip, the same tree as a deterministic zip:
//  - pictures (PNG, JPEG) scaled by the class's factor with Cairo's good filter (copied as they are
//    at factor 1);
//  - sprite sheets (property lists the frame cache reads) cut into their frames, each frame
//    scaled, then repacked per class with stb_rect_pack's skyline packer and the list rewritten;
//  - everything else (layouts, catalogues, other property lists) copied unchanged: they are in
//    design points.
// Files are made on `jobs` threads; the same source always gives the same bytes. Each class is then
// checked (pack_check.h); any error fails the make.
#pragma once

#include "tools/pack/findings.h"

#include <string>

namespace raro::pack {

struct MakeResult {
    bool ok { false };
    std::string error;      // why it failed, when it did
    Findings findings;      // of the three checks, each file named under its class ("HD/menu.json")
};

MakeResult makePacks(const std::string& source, const std::string& out, unsigned jobs);

}
