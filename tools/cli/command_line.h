// The command line of the project's programs, on CLI11: --help lists every option with one line
// each, then the footer (exit codes, where the docs are) and exits 0; --version prints the
// project's version and exits 0; a bad command line prints one line naming what is wrong and
// exits 2.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace raro::cli {

constexpr int kBadCommandLine = 2;

// Adds --version and the help footer to a program's command line.
void describe(CLI::App& app, const std::string& footer);
// Parses; the exit code when the program is done (help, version or a bad command line, each
// already printed), nothing when it should go on.
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv);

// A number as people write it: 30, 0.25, 1e+300.
std::string numberText(double value);
// Validators whose messages name the option and the allowed range in plain numbers.
CLI::Validator numberIn(double low, double high);

}
