// The licence text that goes beside the demo's font.
#pragma once

namespace raro::pack {

// The licence of Liberation Sans, the font the demo resources carry as "fonts/arial.ttf".
extern const char* const kFontLicence;
constexpr const char* kFontLicenceFile = "fonts/LICENSE-LiberationSans.txt";

}
