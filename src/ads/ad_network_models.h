// AdNetworkModels: one ad network in one format's waterfall.
#pragma once

#include "engine/base/ref_counted.h"

#include <string>

namespace raro::app {

class AdNetworkModels : public RefCounted {
public:
    AdNetworkModels(std::string name_, int32_t priority_) : name(std::move(name_)), priority(priority_) {}

    std::string name { "NOT_SPECIFIED" }; // lower case
    int32_t priority { 0 };              // smaller first; 0: not configured
    bool isCached { false };             // the Java module reported an ad of this list's format ready
    float bannerWidth { 0 };
    float bannerHeight { 0 };
};

}
