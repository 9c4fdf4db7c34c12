/*
 * Turns raro-sim's command line into an Options and refuses bad combinations with a message on
 * standard error. parseOptions binds most options straight to fields, which the CLI11 parse fills;
 * --frame and --stop-at go through local strings that parseFrame and parseStopAt take apart
 * afterwards. The steps after the parse depend on their order: combinations are checked, the
 * monkey's default file name is filled in, paths are made absolute, and last checkInstallPack
 * compares folders. After a refusal the Options may be partly filled.
 */
#include "host/options.h"

#include "engine/base/result.h"
#include "engine/services/http_address.h"
#include "host/demo_location.h"
#include "host/java_side.h"
#include "tools/cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

namespace raro::sim {

namespace {

constexpr int kMaxFrameSide = 16384;
constexpr double kMaxTimeoutSeconds = 1e6;

// "WIDTHxHEIGHT" in pixels, each side from 1 to the renderer's limit: the width and the height.
Result<std::pair<int, int>> parseFrame(const std::string& text)
{
    const Error wanted { "takes WIDTHxHEIGHT in pixels, for example 720x1280" };
    auto x = text.find('x');
    if (x == std::string::npos)
        return wanted;
    char* end = nullptr;
    long w = std::strtol(text.c_str(), &end, 10);
    // The width must end exactly at the x, so "72 0x1280" is refused here. With nothing before the
    // x, strtol stops at once and gives 0, which the range check below refuses.
    if (end != text.c_str() + x)
        return wanted;
    long h = std::strtol(text.c_str() + x + 1, &end, 10);
    // Nothing may follow the height. "720x" needs the second test, since strtol then stops at the
    // closing null and passes the first.
    if (*end != '\0' || x + 1 == text.size())
        return wanted;
    // strtol clamps a number too large for long, so an overflowing side still fails here, and what
    // passes fits an int.
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide)
        return Error { "sides go from 1 to " + std::to_string(kMaxFrameSide) + " pixels" };
    return std::make_pair(static_cast<int>(w), static_cast<int>(h));
}

// "EVENT" or "EVENT:FIELD=VALUE", into the options' stop event, field and value.
Result<void> parseStopAt(const std::string& text, Options& options)
{
    const Error wanted { "takes EVENT or EVENT:FIELD=VALUE, for example install:step=aside" };
    const std::size_t colon = text.find(':');
    options.stopEvent = text.substr(0, colon);
    if (options.stopEvent.empty())
        return wanted;
    if (colon == std::string::npos)
        return {};
    // The first = after the colon ends the field, so the value may hold more of them or be empty.
    // In install:step=aside the colon is at 7 and the = at 12: the field is the 4 characters from
    // 8, the value starts at 13.
    const std::size_t equals = text.find('=', colon);
    if (equals == std::string::npos || equals == colon + 1)
        return wanted;
    options.stopField = text.substr(colon + 1, equals - colon - 1);
    options.stopValue = text.substr(equals + 1);
    return {};
}

// CLI11 takes an empty string as acceptance and any other as the reason for refusal.
const CLI::Validator kHttpAddress([](std::string& text) { return httpAddressFault(text); }, "URL");

// Relative paths name what they name from the folder raro-sim was started in.
void makeAbsolute(std::string& path)
{
    // An option not given stays empty, so later tests for emptiness still work, and "-" keeps its
    // meaning of standard error for --trace.
    if (path.empty() || path == "-")
        return;
    std::error_code failure;
    fs::path absolute = fs::absolute(path, failure);
    // lexically_normal resolves . and .. by text alone, without following symbolic links. A path
    // that cannot be made absolute stays as given.
    if (!failure)
        path = absolute.lexically_normal().string();
}

bool isWithin(const fs::path& inner, const fs::path& outer)
{
    // Compares whole path components, so /a/bc is not within /a/b, as a plain text prefix would
    // have it. Reaching the end of outer means that inner begins with it; equal paths count as
    // within too.
    auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    (void)unused;
    return end == outer.end();
}

// The pack is copied into the writable folder, which is emptied first: neither may hold the other.
Result<void> checkInstallPack(const Options& options)
{
    if (options.installPack.empty())
        return {};
    std::error_code failure;
    // weakly_canonical follows symbolic links in the part of a path that exists and accepts a rest
    // that does not: the writable folder may not have been created yet.
    const fs::path pack = fs::weakly_canonical(options.installPack, failure);
    const fs::path writable = fs::weakly_canonical(options.writable, failure);
    if (isWithin(pack, writable))
        return Error { "--install-pack " + options.installPack + " is inside the writable folder " + options.writable
                       + ", which the install replaces; copy the pack somewhere else first" };
    if (isWithin(writable, pack))
        return Error { "--install-pack " + options.installPack + " holds the writable folder " + options.writable
                       + ", so it would be copied into itself" };
    return {};
}

}

std::optional<double> timeBound(const Options& options)
{
    // A given --timeout holds for a window too: --window --timeout 30 gives 30, --window alone no
    // bound, and neither of them 120.
    if (options.timeout)
        return options.timeout;
    if (options.window)
        return std::nullopt;
    return kDefaultTimeoutSeconds;
}

std::optional<int> parseOptions(int argc, const char* const* argv, Options& options)
{
    CLI::App cli("Runs the app on the desktop through a flow script and writes a JSON-lines trace of what it did.", "raro-sim");
    raro::cli::describe(
        cli, "Exit codes: 0 the flow ran to its end or the app ended itself, 1 a flow step failed or an output could not be written,\n"
             "2 bad options (a window without a display among them) or a flow that does not parse, 3 the time bound ran out,\n"
             "130 or 143 interrupted by SIGINT or SIGTERM (the frame under way finishes and the trace ends).\n"
             "Docs: " + docsFolder() + "/raro-sim.md (options, flow commands, trace events).");
    // Stays empty when --frame is absent, which leaves the 720x1280 set in Options.
    std::string frame;
    cli.add_option("--writable", options.writable, "the app's writable folder, created when missing and kept (a second run is a relaunch)")
        ->required();
    // Not marked required, since the need for it depends on --window and --monkey; that is checked
    // after the parse.
    cli.add_option("--flow", options.flow, "the flow script, one command a line (required without --window)")->check(CLI::ExistingFile);
    cli.add_option("--trace", options.trace, "write the JSON-lines trace to this file; - writes it to standard error");
    cli.add_option("--frame", frame, "the drawable area in pixels, WIDTHxHEIGHT (default 720x1280)");
    cli.add_option("--resources", options.resources, "the app's bundled files (default: the demo's, beside raro-sim)")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--server", options.server, "the maker's server base address (default: a built-in demo server)")->check(kHttpAddress);
    cli.add_option("--store", options.store, "the app store's base address")->check(kHttpAddress);
    cli.add_option("--timeout", options.timeout,
                   "the wall-clock bound in seconds, up to " + raro::cli::numberText(kMaxTimeoutSeconds) + " (default "
                       + raro::cli::numberText(kDefaultTimeoutSeconds) + "; none with --window)")
        ->check(raro::cli::numberIn(0.001, kMaxTimeoutSeconds));
    cli.add_option("--network-wait", options.networkWait,
                   "wall-clock seconds a frame waits for an answer from a server on this machine (default 10)")
        ->check(raro::cli::numberIn(0.001, kMaxTimeoutSeconds));
    cli.add_option("--install-pack", options.installPack, "install an unpacked pack tree before launch, as a completed download leaves it")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--screenshots", options.screenshots, "write a PNG into this folder each time the running screen changes");
    cli.add_flag("--window", options.window, "a real window in real time: the mouse is the finger, Escape is the back key");
    cli.add_option("--record", options.record, "with --window: write what the person does in the window as a flow that replays it");
    cli.add_flag("--trace-frames", options.traceFrames, "a frame event in the trace after every frame: its number and the wall time it took");
    cli.add_option("--ads", options.ads, "the simulated ad module's readiness snapshot, a JSON object in a file")->check(CLI::ExistingFile);
    cli.add_option("--installed", options.installed, "the Android packages reported installed, comma-separated")->delimiter(',');
    auto* monkey = cli.add_option("--monkey", options.monkey, "drive the app with random events chosen from this seed instead of a flow");
    cli.add_option("--events", options.events, "how many events the monkey sends (default " + std::to_string(kDefaultMonkeyEvents) + ")")
        ->check(CLI::Range(1L, 100000000L))
        ->needs(monkey);
    cli.add_option("--monkey-flow", options.monkeyFlow, "where the monkey writes its events as a flow that replays them (default monkey-SEED.flow)")
        ->needs(monkey);
    std::string stopAt;
    cli.add_option("--stop-at", stopAt, "stop the process (SIGSTOP) once the trace has the first event EVENT[:FIELD=VALUE], for a test to kill it there");
    // Set before the parse, which overwrites it only when --java is given.
    options.java = defaultJavaSide();
    cli.add_option("--java", options.java,
                   std::string("the Java side: jvm, the Java sources in a Java machine, or sim, a simulation in C++ (default ") + defaultJavaSide()
                       + (hasJvmJavaSide() ? ")" : "; this build has no jvm)"))
        ->check(CLI::IsMember(hasJvmJavaSide() ? std::vector<std::string> { "jvm", "sim" } : std::vector<std::string> { "sim" }));
    // --help ends here, before the checks below could ask for a --flow.
    if (auto done = raro::cli::parse(cli, argc, argv))
        return done;

    auto refuse = [](const std::string& reason) {
        std::fprintf(stderr, "raro-sim: %s\nSee raro-sim --help.\n", reason.c_str());
        return raro::cli::kBadCommandLine;
    };
    if (!frame.empty()) {
        const Result<std::pair<int, int>> size = parseFrame(frame);
        if (!size)
            return refuse("--frame " + size.error());
        std::tie(options.frameWidth, options.frameHeight) = *size;
    }
    // monkey is an optional, so this asks whether a seed was given; a seed of 0 counts.
    if (options.monkey && (!options.flow.empty() || options.window))
        return refuse("--monkey drives the app itself: it takes neither --flow nor --window");
    // With the check above, this also rules out --record with --monkey: one needs a window, the
    // other refuses it.
    if (!options.record.empty() && (!options.window || !options.flow.empty()))
        return refuse("--record writes what a person does in the window: it needs --window and takes no --flow");
    if (options.flow.empty() && !options.window && !options.monkey)
        return refuse("--flow FILE is required without --window or --monkey");
    // Filled in before the paths are made absolute, so seed 42 gives monkey-42.flow in the folder
    // raro-sim was started in.
    if (options.monkey && options.monkeyFlow.empty())
        options.monkeyFlow = "monkey-" + std::to_string(*options.monkey) + ".flow";
    if (!stopAt.empty()) {
        if (const Result<void> parsed = parseStopAt(stopAt, options); !parsed)
            return refuse("--stop-at " + parsed.error());
    }
    options.installed.erase(std::remove(options.installed.begin(), options.installed.end(), ""), options.installed.end());
    // A new path option belongs in this list; --server and --store are addresses and stay out. The
    // loop must run before checkInstallPack, which compares paths component by component.
    for (std::string* path : { &options.writable, &options.resources, &options.flow, &options.trace, &options.installPack,
                               &options.screenshots, &options.ads, &options.monkeyFlow, &options.record })
        makeAbsolute(*path);
    if (const Result<void> checked = checkInstallPack(options); !checked)
        return refuse(checked.error());
    return std::nullopt;
}

}
