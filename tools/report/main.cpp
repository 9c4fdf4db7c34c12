// raro-report: turns a raro-sim trace and its screenshots into a short account of the screens
// visited (on standard output) and an index.html that shows the screenshots in order with the
// flow step that led to each.
//   raro-report TRACE SCREENSHOTS_DIR
#include "engine/services/json_text.h"
#include "tools/cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace raro;
namespace fs = std::filesystem;

namespace {

std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string fileNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

struct Visit {
    std::string screen;
    long frame { 0 };
    std::string step;
};

}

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
    if (!trace) {
        std::fprintf(stderr, "raro-report: cannot read %s\n", tracePath.c_str());
        return 1;
    }
    std::vector<Visit> visits;
    std::vector<std::string> notes;
    // A download's end names only its URL; the file it was written to is named at its start.
    std::map<std::string, std::string> downloadPaths;
    std::string step = "launch";
    for (std::string line; std::getline(trace, line);) {
        Variant parsed;
        std::string error;
        if (!parseJsonText(line, parsed, error))
            continue;
        const VariantMap& event = parsed.mapRef();
        const std::string kind = valueOf(event, "ev").asString();
        if (kind == "step")
            step = valueOf(event, "command").asString();
        else if (kind == "screen" && !valueOf(event, "name").asString().empty())
            visits.push_back({ valueOf(event, "name").asString(), static_cast<long>(valueOf(event, "frame").asInt()), step });
        else if (kind == "download")
            downloadPaths[valueOf(event, "url").asString()] = valueOf(event, "path").asString();
        else if (kind == "download_done")
            notes.push_back(std::string("frame ") + valueOf(event, "frame").asString() + ": download of "
                            + fileNameOf(downloadPaths[valueOf(event, "url").asString()])
                            + (valueOf(event, "ok").asBool() ? " finished" : " failed: " + valueOf(event, "error").asString()));
        else if (kind == "pref" && (valueOf(event, "key").asString() == "Gender" || valueOf(event, "key").asString() == "Age" || valueOf(event, "key").asString() == "XP"))
            notes.push_back(std::string("frame ") + valueOf(event, "frame").asString() + ": stored " + valueOf(event, "key").asString() + " = "
                            + valueOf(event, "value").asString());
        else if (kind == "quit")
            notes.push_back(std::string("frame ") + valueOf(event, "frame").asString() + ": the app ended");
    }
    std::vector<std::string> pictures;
    std::error_code failure;
    for (const auto& entry : fs::directory_iterator(folder, failure)) {
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path().filename().string());
    }
    std::sort(pictures.begin(), pictures.end());

    std::printf("Screens visited:\n");
    for (std::size_t i = 0; i < visits.size(); ++i)
        std::printf("  %2zu. %-17s frame %5ld   after: %s\n", i + 1, visits[i].screen.c_str(), visits[i].frame, visits[i].step.c_str());
    std::printf("Along the way:\n");
    for (const auto& note : notes)
        std::printf("  %s\n", note.c_str());

    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Raro demo</title>\n"
         << "<style>body{font-family:sans-serif;background:#222;color:#eee} figure{display:inline-block;margin:8px;text-align:center}"
         << "img{width:240px;border:1px solid #555} figcaption{font-size:13px;max-width:240px}</style></head><body>\n"
         << "<h1>Raro demo: " << visits.size() << " screens</h1>\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Visit* visit = i < visits.size() ? &visits[i] : nullptr;
        html << "<figure><img src=\"" << escapeHtml(pictures[i]) << "\" alt=\"" << escapeHtml(pictures[i]) << "\"><figcaption>"
             << (i + 1) << ". " << escapeHtml(visit ? visit->screen : pictures[i]) << "<br>after: "
             << escapeHtml(visit ? visit->step : "") << "</figcaption></figure>\n";
    }
    html << "</body></html>\n";
    std::ofstream out(fs::path(folder) / "index.html");
    out << html.str();
    std::printf("Pictures and index.html: %s\n", (fs::path(folder) / "index.html").c_str());
    return out ? 0 : 1;
}
