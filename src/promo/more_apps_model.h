// MoreAppsModel: one promoted app of the maker's catalogue.
#pragma once

#include "engine/base/ref_counted.h"

#include <string>

namespace raro::app {

class MoreAppsModel : public RefCounted {
public:
    std::string appName;
    std::string andPack;   // Android package id; the installed-app question asks with it
    std::string iosPack;
    std::string imagePath; // the picture's file name in the pictures folder
    std::string oneLink;   // the link a tap opens
    int priority { 0 };    // 0: no priority, sorted last
    bool enabled { false };
};

}
