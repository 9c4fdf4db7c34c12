// raro-report: turns raro-sim traces into run reports. For one trace, an account of the run on
// standard output and DIR/index.html; for a folder of traces (*.jsonl), one page per run
// (DIR/NAME.html) and an index of them (DIR/index.html). Each page is one self-contained HTML
// file: the pictures its trace names are inside it.
//   raro-report TRACE|FOLDER DIR
#include "tools/cli/command_line.h"
#include "tools/report/run_account.h"
#include "tools/report/run_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads a whole file as bytes. An empty file gives an empty string, not a failure: having nothing
// to copy marks `text` as failed, while `in` still tells whether the file opened.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
        return std::nullopt;
    return text.str();
}

// Writes the page; false (with the reason on standard error) when it cannot.
bool writePage(const std::string& path, const std::string& page)
{
    std::ofstream out(path, std::ios::binary);
    if (out)
        out << page;
    // Closing flushes what is still buffered, so the check that follows also catches a write that
    // fails only at the end.
    out.close();
    if (!out) {
        // errno may be 0 when the stream failed without a system error, which gets the general
        // wording instead.
        std::fprintf(stderr, "raro-report: cannot write %s: %s\n", path.c_str(), errno ? std::strerror(errno) : "write failed");
        return false;
    }
    return true;
}

}

// Takes one of two paths by what TRACE is. A single trace is printed as text and written as
// index.html; a folder gives one page per trace, with the index written last.
int main(int argc, char** argv)
{
    CLI::App cli("Turns a raro-sim trace into an account of the run (on standard output) and a self-contained index.html, "
                 "or a folder of traces into one page per run and an index.",
                 "raro-report");
    raro::cli::describe(cli, "Exit codes: 0 written, 1 a trace cannot be read or a page cannot be written, 2 a bad command line.\n"
                             "Docs: README.md and docs/raro-sim.md (the trace's events and the report).");
    std::string tracePath, folder;
    cli.add_option("TRACE", tracePath, "the JSON-lines trace raro-sim wrote (--trace), or a folder of such traces (*.jsonl)")->required();
    cli.add_option("DIR", folder, "where the pages are written (index.html, and NAME.html for each trace of a folder)")->required();
    // A value here is the exit code of a run that ends at the command line; otherwise both
    // arguments are set.
    if (auto done = raro::cli::parse(cli, argc, argv))
        return *done;

    // Handed to accountPage to fetch the pictures a trace names. A relative path is looked up from
    // the working directory, and a picture that cannot be read comes back as nullopt.
    const raro::report::PictureReader readPicture = [](const std::string& path) { return readFile(path); };
    std::error_code failure;
    // A path that does not exist also takes this branch, and is then reported as unreadable.
    if (!fs::is_directory(tracePath, failure)) {
        const auto text = readFile(tracePath);
        if (!text) {
            std::fprintf(stderr, "raro-report: cannot read %s\n", tracePath.c_str());
            return 1;
        }
        const raro::report::RunAccount account = raro::report::readAccount(*text);
        // Printed before the page is written, so the account is shown even when the page cannot be
        // saved.
        std::fputs(raro::report::accountText(account).c_str(), stdout);
        const std::string page = (fs::path(folder) / "index.html").string();
        if (!writePage(page, raro::report::accountPage(account, readPicture)))
            return 1;
        std::printf("Report: %s\n", page.c_str());
        return 0;
    }

    std::vector<fs::path> traces;
    // With the error code passed in, a folder that cannot be opened yields no entries instead of
    // an exception, and ends in the message for an empty one.
    for (const auto& entry : fs::directory_iterator(tracePath, failure)) {
        if (entry.path().extension() == ".jsonl")
            traces.push_back(entry.path());
    }
    // Directory order is unspecified; sorting fixes the order of the progress lines and of the
    // index.
    std::sort(traces.begin(), traces.end());
    if (traces.empty()) {
        std::fprintf(stderr, "raro-report: %s holds no trace (*.jsonl)\n", tracePath.c_str());
        return 1;
    }
    std::vector<raro::report::IndexEntry> runs;
    for (const auto& trace : traces) {
        // One unreadable trace ends the run with code 1: pages already written stay, but no index
        // is made.
        const auto text = readFile(trace.string());
        if (!text) {
            std::fprintf(stderr, "raro-report: cannot read %s\n", trace.c_str());
            return 1;
        }
        // "morning.jsonl" becomes "morning.html". The name is kept relative to DIR, so it can
        // serve both as the file to write and as the index's reference to it.
        raro::report::IndexEntry run { trace.stem().string() + ".html", raro::report::readAccount(*text) };
        if (!writePage((fs::path(folder) / run.page).string(), raro::report::accountPage(run.account, readPicture)))
            return 1;
        std::printf("%s: %s\n", run.page.c_str(), run.account.result().c_str());
        // The account is moved into the list only after its page and result line are done with it.
        runs.push_back(std::move(run));
    }
    // Written after all the pages, so each run it lists already has its page.
    const std::string index = (fs::path(folder) / "index.html").string();
    if (!writePage(index, raro::report::indexPage(runs)))
        return 1;
    std::printf("Index of %zu runs: %s\n", runs.size(), index.c_str());
    return 0;
}
