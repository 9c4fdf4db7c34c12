// raro-report: turns a raro-sim trace and its screenshots into an account of the run (on
// standard output) and an index.html that shows the result, the screenshots in order with the
// flow step that led to each, the steps, the requests and the downloads.
//   raro-report TRACE SCREENSHOTS_DIR
#include "tools/cli/command_line.h"
#include "tools/report/run_account.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    CLI::App cli("Turns a raro-sim trace and its screenshots into an account of the run (on standard output) and an index.html.",
                 "raro-report");
    raro::cli::describe(cli, "Exit codes: 0 written, 1 the trace cannot be read or the page cannot be written, 2 a bad command line.\n"
                             "Docs: README.md and docs/raro-sim.md (the trace's events).");
    std::string tracePath, folder;
    cli.add_option("TRACE", tracePath, "the JSON-lines trace raro-sim wrote (--trace)")->required();
    cli.add_option("DIR", folder, "the screenshots folder (--screenshots); index.html is written into it")->required();
    if (auto done = raro::cli::parse(cli, argc, argv))
        return *done;

    std::ifstream trace(tracePath);
    std::ostringstream text;
    text << trace.rdbuf();
    if (!trace) {
        std::fprintf(stderr, "raro-report: cannot read %s\n", tracePath.c_str());
        return 1;
    }
    const raro::report::RunAccount account = raro::report::readAccount(text.str());

    std::vector<std::string> pictures;
    std::error_code failure;
    for (const auto& entry : fs::directory_iterator(folder, failure)) {
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path().filename().string());
    }
    std::sort(pictures.begin(), pictures.end());

    std::fputs(raro::report::accountText(account).c_str(), stdout);
    // The page's folder is made when missing, as raro-sim makes its output folders.
    fs::create_directories(folder, failure);
    const std::string page = (fs::path(folder) / "index.html").string();
    std::ofstream out(page, std::ios::binary);
    if (out)
        out << raro::report::accountPage(account, pictures);
    out.close();
    if (!out) {
        std::fprintf(stderr, "raro-report: cannot write %s: %s\n", page.c_str(), errno ? std::strerror(errno) : "write failed");
        return 1;
    }
    std::printf("Pictures and index.html: %s\n", page.c_str());
    return 0;
}
