// One record of the content pack's preview list ("preview.json").
#pragma once

#include <string>
#include <vector>

namespace raro::app::ContentPack {

struct PreviewRecord {
    std::string title;                      // file form
    int frames { 0 };
    std::vector<std::string> body;          // paragraphs, in order
};

}
