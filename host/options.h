// raro-sim's command-line options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace raro::sim {

constexpr long kDefaultMonkeyEvents = 1000;

struct Options {
    std::string writable;          // --writable DIR (required): the app's writable folder, kept between runs
    std::string resources;         // --resources DIR: the app's bundled files
    int frameWidth { 720 };        // --frame WxH: the drawable area in pixels
    int frameHeight { 1280 };
    std::string server;            // --server URL: the maker's server base address
    std::string store;             // --store URL: the app store's base address
    std::string flow;              // --flow FILE (required without --window)
    std::string trace;             // --trace FILE, "-" for standard error
    std::optional<double> timeout; // --timeout S: wall-clock bound in seconds
    double networkWait { 10 };     // --network-wait S: how long a frame waits for this machine's server
    std::string installPack;       // --install-pack DIR: an unpacked pack tree to install before launch
    std::string screenshots;       // --screenshots DIR: a picture each time the running screen changes
    bool window { false };         // --window: a real window in real time
    std::string record;            // --record FILE: writes what the person does in the window as a flow
    bool traceFrames { false };    // --trace-frames: a frame event after every frame, with its wall time
    std::string ads;               // --ads FILE: the simulated ad module's readiness snapshot
    std::vector<std::string> installed; // --installed LIST: packages reported installed, comma-separated
    std::optional<std::uint64_t> monkey; // --monkey SEED: random events chosen from the seed instead of a flow
    long events { kDefaultMonkeyEvents }; // --events N: how many the monkey sends
    std::string monkeyFlow;        // --monkey-flow FILE: where the monkey writes its events as a flow
    // --stop-at EVENT[:FIELD=VALUE]: the process stops itself (SIGSTOP) once the trace has the
    // first such event, so that a test can kill it at that very point.
    std::string stopEvent, stopField, stopValue;
    std::string java;              // --java jvm|sim: the Java side (default: jvm where the build has it)
};

// The wall-clock bound without --timeout, for a run without a window.
constexpr double kDefaultTimeoutSeconds = 120;
// The run's wall-clock bound in seconds: --timeout when given; otherwise none for a window (it is
// closed by hand) and the default for a run without one.
std::optional<double> timeBound(const Options& options);

// Parses the command line into options, with every path made absolute. Returns the exit code
// when the program is done (--help and --version exit 0, a bad command line exits 2 after one
// line on standard error), nothing when it should run.
std::optional<int> parseOptions(int argc, const char* const* argv, Options& options);

}
