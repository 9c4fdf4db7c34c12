// PlacementModel: which ad formats a named moment shows, and after how many counted hits.
#pragma once

#include "engine/base/ref_counted.h"

#include <string>

namespace raro::app {

class PlacementModel : public RefCounted {
public:
    bool showInterstitial { false };
    bool showVideo { false };
    bool showBanner { false };
    int32_t screenCount { 0 };

    // A flag text is active on this platform when, in lower case, it holds "all", "android" or
    // "amazon" anywhere.
    static bool isFlagActiveForCurrentPlatform(const std::string& flag);
    bool isUselessObject() const { return !showInterstitial && !showVideo && !showBanner; }
};

}
