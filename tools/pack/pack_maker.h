// `raro-pack make SRC OUT`: the three resolution classes from one pack tree at the largest class.
// For each class ("HDR" 1, "HD" 0.5, "SD" 0.25) it writes OUT/CLASS/pack, the tree the app unpacks,
// and OUT/CLASS/data.zip, the same tree as a deterministic zip:
//  - pictures (PNG, JPEG) resampled by area averaging (resample.h) to the class's factor; PNGs
//    are written losslessly in their smallest form (png_codec.h), JPEGs at factor 1 copied as
//    they are;
//  - sprite sheets (property lists the frame cache reads) cut into their frames, each frame
//    scaled, then repacked per class (sheet_writer.h) and the list rewritten;
//  - everything else (layouts, catalogues, other property lists) copied unchanged: they are in
//    design points.
// Files are made on `jobs` threads; the same source always gives the same bytes. Each class is then
// checked (pack_check.h). Everything is made beside OUT and moved into place only when every class
// is made and checks clean: a make that fails leaves OUT as it was.
#pragma once

#include "tools/pack/findings.h"
#include "tools/pack/sheet_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace raro::pack {

// A class's download: the data.zip that stood in OUT before (0: none) and the one made.
struct ClassSize {
    std::string name;
    std::uint64_t zipBytesBefore { 0 };
    std::uint64_t zipBytes { 0 };
};

struct MakeResult {
    bool ok { false };
    // Why nothing was written: every fault of the source, named by its file relative to SRC and
    // the place in it, and the findings of the three checks (a finding of every class named by
    // its file, one of some classes under the class: "HD/menu.json").
    Findings findings;
    std::string error; // one line: why the make stopped
    std::vector<ClassSize> sizes; // when made, in class order
};

// Every class's sheets are packed with `sheets` (trimming, spacing, sizes: sheet_writer.h).
MakeResult makePacks(const std::string& source, const std::string& out, unsigned jobs, const SheetOptions& sheets = {});

}
