/*
 * Sets up a program's CLI11 command line and turns the outcome of parsing into either an exit code
 * or leave to go on. describe has to run before parse: it lets unknown words through, and parse
 * then reports the first of them in its own words, with a suggestion from didYouMean. numberIn
 * builds range checks that word their limits through numberText.
 */
#include "tools/cli/command_line.h"

#include "tools/cli/suggest.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace raro::cli {

void describe(CLI::App& app, const std::string& footer)
{
    app.set_version_flag("--version", app.get_name() + " " + RARO_VERSION, "print the version and exit");
    app.set_help_flag("-h,--help", "print this help and exit");
    app.footer(footer + "\n");
    // Unknown words are collected, then named in one line of our own.
    app.allow_extras();
}

namespace {

int refuse(const CLI::App& app, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s\nSee %s --help.\n", app.get_name().c_str(), reason.c_str(), app.get_name().c_str());
    return kBadCommandLine;
}

// The first word nobody took, named for what it looks like; "" when all were taken.
std::string unknownWord(const CLI::App& app)
{
    // The true asks for the leftovers of subcommands as well.
    const auto extras = app.remaining(true);
    if (extras.empty())
        return "";
    const std::string& first = extras.front();
    if (first.size() <= 1 || first[0] != '-')
        return "unexpected argument " + first;
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    // A value after '=' is cut off before comparing, so --stroe=x is matched as --stroe. Only long
    // names are offered.
    const std::string hint = didYouMean(first.substr(0, first.find('=')), names);
    return "unknown option " + first + (hint.empty() ? "" : "; " + hint);
}

}

std::optional<int> parse(CLI::App& app, int argc, const char* const* argv)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // Success derives from ParseError, so it has to be caught first, or help and version would
        // be refused as errors.
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        // A misspelt word is the likelier cause of whatever is missing after it.
        const std::string unknown = unknownWord(app);
        return refuse(app, unknown.empty() ? error.what() : unknown);
    }
    const std::string unknown = unknownWord(app);
    if (!unknown.empty())
        return refuse(app, unknown);
    return std::nullopt;
}

std::string numberText(double value)
{
    // Whole numbers in full up to a million million; shortest round-trip form otherwise.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    // The shortest form of a double takes far fewer than 64 characters, so to_chars cannot run out
    // of room.
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

CLI::Validator numberIn(double low, double high)
{
    const std::string range = "from " + numberText(low) + " to " + numberText(high);
    // The limits and the range text are captured by value because the validator outlives this
    // call. An empty result means accepted, and both limits are themselves allowed: with 0 to 10,
    // "10" passes and "12" gives "12 is out of range (from 0 to 10)".
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // strtod has to use up the whole text, so "30s" is refused; nan, inf and overflowing
            // values such as 1e999 fail the finite test.
            if (text.empty() || *end != '\0' || !std::isfinite(value))
                return "'" + text + "' is not a number";
            if (value < low || value > high)
                return numberText(value) + " is out of range (" + range + ")";
            return "";
        },
        "NUMBER");
}

}
