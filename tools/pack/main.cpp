// raro-pack: the content pack tools (docs/pack-tools.md).
//   raro-pack build OUT            the demo pack
//   raro-pack init DIR             the demo's pack tree at HDR, a start for make
//   raro-pack make SRC OUT         the three classes from a pack tree at HDR
//   raro-pack check [--json] PATH  a pack folder or data.zip, read with the app's own rules
#include "engine/base/log.h"
#include "tools/cli/command_line.h"
#include "tools/pack/pack_builder.h"
#include "tools/pack/pack_check.h"
#include "tools/pack/pack_maker.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <algorithm>

namespace {

// Exit code 0 with a line on stdout when the pack is written, 1 with the reason on stderr when it
// is not. The caches are handed back before the result is looked at, so both ways out are covered.
int build(const std::string& out, unsigned jobs)
{
    // The check inside make says what is wrong; the readers' own lines would only repeat it.
    raro::Log::setQuiet(true);
    const raro::Result<void> built = raro::pack::buildDemoPack(out, RARO_FONT_SOURCE, jobs);
    // Hand the font caches back, so leak checking sees a clean exit.
    cairo_debug_reset_static_data();
    // Fonts that cairo keeps in its caches hold fontconfig objects, so cairo has to let go of them
    // before fontconfig is shut down.
    FcFini();
    if (!built) {
        std::fprintf(stderr, "raro-pack: %s\n", built.error().c_str());
        return 1;
    }
    std::printf("raro-pack: demo pack written to %s\n", out.c_str());
    return 0;
}

// writeDemoSource refuses a folder with content and builds the tree elsewhere first, which is why
// the failure message can say that nothing was written.
int init(const std::string& folder)
{
    const raro::Result<void> written = raro::pack::writeDemoSource(folder);
    cairo_debug_reset_static_data();
    FcFini();
    if (!written) {
        std::fprintf(stderr, "raro-pack: %s; nothing was written\n", written.error().c_str());
        return 1;
    }
    std::printf("raro-pack: the demo's pack tree at HDR written to %s; edit it, then: raro-pack make %s OUT\n", folder.c_str(), folder.c_str());
    return 0;
}

// The findings go to stdout on success too, because packs that were made may still carry warnings
// and notes; the reason for a failure goes to stderr.
int make(const std::string& source, const std::string& out, unsigned jobs, const raro::pack::SheetOptions& sheets)
{
    raro::Log::setQuiet(true);
    raro::pack::MakeResult made = raro::pack::makePacks(source, out, jobs, sheets);
    cairo_debug_reset_static_data();
    // makePacks sets ok as its last step, after the folders were moved into place, so a failure at
    // any earlier step lands here.
    if (!made.ok) {
        std::string report = made.findings.text();
        std::fwrite(report.data(), 1, report.size(), stdout);
        std::fprintf(stderr, "raro-pack: %s; %s is as it was\n", made.error.c_str(), out.c_str());
        return 1;
    }
    for (const auto& size : made.sizes) {
        // Cast to the type that %llu expects, whatever integer type the sizes have.
        const auto after = static_cast<unsigned long long>(size.zipBytes), before = static_cast<unsigned long long>(size.zipBytesBefore);
        // No earlier data.zip shows as 0 bytes before, and the percentage below would divide by
        // it. Otherwise 1000 bytes before and 900 after print as -10.0 %.
        if (before == 0)
            std::printf("%s/data.zip: %llu bytes (new)\n", size.name.c_str(), after);
        else
            std::printf("%s/data.zip: %llu bytes before, %llu after (%+.1f %%)\n", size.name.c_str(), before, after,
                        100.0 * (static_cast<double>(after) / static_cast<double>(before) - 1.0));
    }
    std::string report = made.findings.text();
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::printf("raro-pack: HDR, HD and SD written to %s\n", out.c_str());
    return 0;
}

// The report goes to stdout in either form, and the exit code tells scripts the outcome: 2 for a
// path that does not exist, 1 for errors, 0 otherwise.
int check(const std::string& path, bool json, const raro::pack::CheckOptions& options)
{
    // The app's readers log what they cannot read; the findings say it better.
    raro::Log::setQuiet(true);
    raro::pack::Findings findings = raro::pack::checkPack(path, options);
    std::string report = json ? findings.json() : findings.text();
    // Written by length, not as a format string: a file name in the report may hold a percent
    // sign.
    std::fwrite(report.data(), 1, report.size(), stdout);
    // A path that is not there is a mistyped command line, not a pack with faults.
    const auto listed = findings.sorted();
    // checkPack returns this rule as its single finding, so both the count and the rule are
    // compared.
    if (listed.size() == 1 && listed.front().rule == "no-such-path")
        return 2;
    // Warnings and notes alone still give 0.
    return findings.errors() > 0 ? 1 : 0;
}

}

// Options are bound to the locals here, and parsing fills them in; then the parsed subcommand
// picks the function to run. The locals must therefore outlive the parse call.
int main(int argc, char** argv)
{
    CLI::App cli("The content pack tools: the demo pack, and the check of a pack against the app.", "raro-pack");
    raro::cli::describe(cli, "Exit codes: 0 done (build, init, make: written; check: no errors), 1 failed (build, init, make: not written; check: errors found), 2 a bad command line.\n"
                             "Docs: docs/pack-tools.md.");
    // Exactly one subcommand has to be given, which the last line of main relies on.
    cli.require_subcommand(1);
    std::string out;
    CLI::App* buildCommand = cli.add_subcommand("build", "write the unpacked packs, their zips, the bundled resources and the promoted apps' pictures into OUT");
    buildCommand->add_option("OUT", out, "the folder to write (created when missing)")->required();
    // hardware_concurrency may return 0 when the count is unknown; that becomes one thread. The
    // variable serves both build and make, since just one of them can run.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    buildCommand->add_option("--jobs", jobs, "threads that make the pictures (default: the cores)")->check(CLI::Range(1u, 256u));
    std::string initFolder;
    CLI::App* initCommand = cli.add_subcommand("init", "write the demo's pack tree at HDR into DIR (new or empty), an editable start for make");
    initCommand->add_option("DIR", initFolder, "the folder to write: it must not exist, or be empty")->required();
    std::string source, made;
    CLI::App* makeCommand = cli.add_subcommand("make", "make OUT/HDR, OUT/HD and OUT/SD (each a tree and a data.zip) from a pack tree at HDR, and check each");
    makeCommand->add_option("SRC", source, "the pack tree at the largest class")->required();
    makeCommand->add_option("OUT", made, "the folder to write (created when missing)")->required();
    makeCommand->add_option("--jobs", jobs, "threads that make the pictures (default: the cores)")->check(CLI::Range(1u, 256u));
    raro::pack::SheetOptions sheets;
    std::string maxSize;
    makeCommand->add_flag("--trim", sheets.trim, "cut the fully transparent margins of every sheet frame (offset and source size kept)");
    makeCommand->add_option("--padding", sheets.packing.padding, "pixels between two frames of a sheet (default: 2)")->check(CLI::Range(0, 64));
    makeCommand->add_option("--extrude", sheets.extrude, "repeat each frame's edge pixels N pixels outward (default: 0)")->check(CLI::Range(0, 64));
    // CLI11 takes an empty string from a check as valid and any other text as the error to show,
    // so the parser's own message reaches the user.
    makeCommand->add_option("--max-size", maxSize, "the largest sheet texture, WxH; frames that do not fit one go on to further parts")
        ->check([](const std::string& text) { return raro::pack::parseSheetSize(text).error(); });
    makeCommand->add_flag("--pot", sheets.packing.powerOfTwo, "power-of-two sheet textures");
    makeCommand->add_flag("--rotate", sheets.packing.rotate, "a frame may be stored turned 90 degrees where the sheet fills better");
    std::string path;
    bool json = false;
    CLI::App* checkCommand = cli.add_subcommand("check", "check a pack folder or data.zip with the app's own reading rules; one finding a line");
    checkCommand->add_option("PATH", path, "an unpacked pack folder or a data.zip")->required();
    checkCommand->add_flag("--json", json, "write the findings as JSON");
    std::uint64_t freeBytes = 0;
    // The option object is kept because the number alone cannot tell "--free-bytes 0", a full
    // device, from an option that was not given.
    CLI::Option* free = checkCommand->add_option("--free-bytes", freeBytes, "a zip: the free space of the device it is for (default: not checked)");
    // A value here means that the command line has settled the run already, and it is the exit
    // code.
    if (auto done = raro::cli::parse(cli, argc, argv))
        return *done;
    if (checkCommand->parsed()) {
        raro::pack::CheckOptions options;
        // Left unset, freeBytes keeps the unpacked total from being checked.
        if (free->count() > 0)
            options.freeBytes = freeBytes;
        return check(path, json, options);
    }
    if (makeCommand->parsed()) {
        // A text that does not parse leaves the packing's own maximum width and height in force;
        // wrong text from the user was already turned down by the option's check.
        if (auto size = raro::pack::parseSheetSize(maxSize))
            std::tie(sheets.packing.maxWidth, sheets.packing.maxHeight) = *size;
        return make(source, made, jobs, sheets);
    }
    if (initCommand->parsed())
        return init(initFolder);
    // The other three subcommands have returned above and one is required, so this is build.
    return build(out, jobs);
}
