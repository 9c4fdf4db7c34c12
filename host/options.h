// raro-sim's command-line options.
#pragma once

#include <string>
#include <vector>

namespace raro::sim {

struct Options {
    std::string writable;          // --writable DIR (required): the app's writable folder, kept between runs
    std::string resources;         // --resources DIR: the app's bundled files
    int frameWidth { 720 };        // --frame WxH: the drawable area in pixels
    int frameHeight { 1280 };
    std::string server;            // --server URL: the maker's server base address
    std::string store;             // --store URL: the app store's base address
    std::string flow;              // --flow FILE (required)
    std::string trace;             // --trace FILE, "-" for standard error
    double timeout { 120 };        // --timeout S: wall-clock bound in seconds
    std::string installPack;       // --install-pack DIR: an unpacked pack tree to install before launch
    std::string screenshots;       // --screenshots DIR: a picture each time the running screen changes
    bool window { false };         // --window: a real window in real time
    std::string ads;               // --ads FILE: the simulated ad module's readiness snapshot
    std::vector<std::string> installed; // --installed LIST: packages reported installed, comma-separated
};

// False with a one-line reason when the arguments are not valid.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
std::string usage();

}
