/*
 * Rebuilds the story of a run from its trace, one JSON event per line, and renders it as plain
 * text or as an HTML page. readAccount goes through the events once, in order, remembering the
 * latest step and which requests and downloads are still open, and fills a RunAccount. accountText
 * and accountPage only read that account, and both take their headline from result(). Text from
 * the trace stays raw in the account and is escaped when the page is built.
 */
#include "tools/report/run_account.h"

#include "engine/services/json_text.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <sstream>

namespace raro::report {

namespace {

// Each character is looked at once, so the ampersands this adds are not escaped again. Single
// quotes pass through unchanged, so attributes holding such text must use double quotes, as
// accountPage does.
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

// "files/art/a.png" gives "a.png".
std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::string frameNote(long frame, const std::string& text)
{
    return "frame " + std::to_string(frame) + ": " + text;
}

// Picks the stored preferences that become notes; the match is exact, including case.
bool isAnswerKey(const std::string& key)
{
    return key == "Gender" || key == "Age" || key == "XP";
}

}

std::string RunAccount::result() const
{
    if (status == "completed")
        return "completed";
    if (status == "app_ended")
        return reason.empty() ? "the app ended" : "the app ended itself (" + reason + ")";
    if (status == "failed")
        return line > 0 ? "failed at line " + std::to_string(line) + ": " + reason : "failed: " + reason;
    if (status == "timeout")
        return "timed out at line " + std::to_string(line) + ": " + reason;
    return "unknown: the trace has no end (the run was killed or is still going)";
}

// Works line by line so that a trace cut off in mid-write still gives an account: a line that does
// not parse, or is not an object, is skipped and the rest counts.
RunAccount readAccount(const std::string& traceText)
{
    RunAccount account;
    // An answer or a download's end names only its URL; they are matched to their starts in order.
    std::map<std::string, std::deque<std::size_t>> openRequests, openDownloads;
    // Screens shown before the first step event are credited to this name.
    std::string step = "launch";
    std::istringstream lines(traceText);
    for (std::string line; std::getline(lines, line);) {
        Variant parsed;
        std::string error;
        if (!parseJsonText(line, parsed, error) || parsed.getType() != Variant::Type::Map)
            continue;
        const VariantMap& event = parsed.mapRef();
        const std::string kind = valueOf(event, "ev").asString();
        const long frame = static_cast<long>(valueOf(event, "frame").asInt());
        const std::string url = valueOf(event, "url").asString();
        if (kind == "step") {
            step = valueOf(event, "command").asString();
            // A step is taken to be ok until the end of the run says otherwise; the pass after the
            // loop corrects it.
            account.steps.push_back({ valueOf(event, "line").asInt(), step, frame, "ok", false });
        } else if (kind == "screen" && !valueOf(event, "name").asString().empty()) {
            account.visits.push_back({ valueOf(event, "name").asString(), frame, step });
        } else if (kind == "http") {
            // An index is kept rather than a pointer, because the requests vector may move its
            // elements as it grows. The entry starts as failed with "no answer", which stands if
            // no matching http_done follows.
            openRequests[url].push_back(account.requests.size());
            account.requests.push_back({ valueOf(event, "method").asString(), url, frame, "no answer", true });
        } else if (kind == "http_done" && !openRequests[url].empty()) {
            // First in, first out per URL: with two open requests to the same address, the first
            // answer goes to the older one. An answer with no open request fails the test above
            // and is ignored.
            Request& request = account.requests[openRequests[url].front()];
            openRequests[url].pop_front();
            const int status = valueOf(event, "status").asInt();
            request.outcome = status > 0 ? "status " + std::to_string(status) : "no answer (the connection failed)";
            // Only 200 to 299 counts as success: 204 passes, while 302 and 404 are marked. A
            // status of 0 also lands here as failed, with the connection message as its outcome.
            request.failed = status < 200 || status >= 300;
        } else if (kind == "download") {
            openDownloads[url].push_back(account.downloads.size());
            // Same scheme as requests: listed as unfinished and failed until its download_done
            // arrives.
            account.downloads.push_back({ fileNameOf(valueOf(event, "path").asString()), url, frame, "unfinished", true });
        } else if (kind == "download_done" && !openDownloads[url].empty()) {
            Download& download = account.downloads[openDownloads[url].front()];
            openDownloads[url].pop_front();
            const bool ok = valueOf(event, "ok").asBool();
            download.outcome = ok ? "finished" : "failed: " + valueOf(event, "error").asString();
            download.failed = !ok;
            // The note reuses the outcome just set, so it reads "download of a.zip finished" or
            // "download of a.zip failed: " and the error.
            account.notes.push_back(frameNote(frame, "download of " + download.file + " " + download.outcome));
        } else if (kind == "pref" && isAnswerKey(valueOf(event, "key").asString())) {
            account.notes.push_back(frameNote(frame, "stored " + valueOf(event, "key").asString() + " = " + valueOf(event, "value").asString()));
        } else if (kind == "quit") {
            account.notes.push_back(frameNote(frame, "the app ended"));
        } else if (kind == "flow_end") {
            // If several flow_end events occur, the last one decides.
            account.status = valueOf(event, "status").asString();
            account.line = valueOf(event, "line").asInt();
            account.reason = valueOf(event, "reason").asString();
        }
    }
    // Done after the loop, since the failing line and its reason are known only from flow_end.
    // Each step recorded with that line is marked, so one that ran repeatedly is marked every
    // time.
    if (account.status == "failed" || account.status == "timeout") {
        for (auto& ran : account.steps) {
            if (ran.line == account.line) {
                ran.outcome = (account.status == "timeout" ? "timed out: " : "failed: ") + account.reason;
                ran.failed = true;
            }
        }
    }
    return account;
}

std::string accountText(const RunAccount& account)
{
    std::ostringstream out;
    out << "Result: " << account.result() << "\n";
    out << "Screens visited:\n";
    char row[512];
    for (std::size_t i = 0; i < account.visits.size(); ++i) {
        const Visit& visit = account.visits[i];
        // Numbers start at 1 to agree with the picture captions on the page. Shorter screen names
        // are padded to 17 characters to keep the frame column aligned.
        std::snprintf(row, sizeof row, "  %2zu. %-17s frame %5ld   after: %s\n", i + 1, visit.screen.c_str(), visit.frame, visit.step.c_str());
        out << row;
    }
    out << "Along the way:\n";
    for (const auto& note : account.notes)
        out << "  " << note << "\n";
    return out.str();
}

namespace {

// One table: the rows' cells, with the last cell marked when the row failed.
template<typename Row, typename Cells>
void table(std::ostringstream& html, const char* title, const std::vector<std::string>& headings, const std::vector<Row>& rows, Cells cells)
{
    html << "<h2>" << title << " (" << rows.size() << ")</h2>\n<table><tr>";
    for (const auto& heading : headings)
        html << "<th>" << heading << "</th>";
    html << "</tr>\n";
    for (const Row& row : rows) {
        // The class sits on the row, and the style rule for tr.bad td colours all of its cells.
        // Any row type used here needs a failed member.
        html << "<tr" << (row.failed ? " class=\"bad\"" : "") << ">";
        for (const auto& cell : cells(row))
            html << "<td>" << escapeHtml(cell) << "</td>";
        html << "</tr>\n";
    }
    html << "</table>\n";
}

}

// Screenshots and visits are paired purely by position, so the pictures must come in the order the
// screens were visited. The account's failed() sets the title prefix, the banner's class and its
// wording together.
std::string accountPage(const RunAccount& account, const std::vector<std::string>& pictures)
{
    const bool failed = account.failed();
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << (failed ? "FAILED: " : "") << "Raro run</title>\n"
         << "<style>body{font-family:sans-serif;background:#222;color:#eee;margin:16px}"
         << ".result{padding:12px 16px;font-size:20px;font-weight:bold;border-radius:4px}"
         << ".passed{background:#1d5e2e}.failed{background:#b3261e;font-size:28px}"
         << "figure{display:inline-block;margin:8px;text-align:center}img{width:240px;border:1px solid #555}"
         << "figcaption{font-size:13px;max-width:240px}table{border-collapse:collapse;margin-bottom:16px}"
         << "td,th{border:1px solid #555;padding:2px 8px;text-align:left;font-size:13px}tr.bad td{background:#6b1a15}</style></head><body>\n"
         << "<div class=\"result " << (failed ? "failed" : "passed") << "\">" << (failed ? "FAILED: " : "") << escapeHtml(account.result())
         << "</div>\n<h1>" << account.visits.size() << " screens</h1>\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // With 3 visits and 5 pictures, the last two have no visit: they are captioned with their
        // own file name and an empty step.
        const Visit* visit = i < account.visits.size() ? &account.visits[i] : nullptr;
        // The bare file name serves as link and image source, so the page has to be saved in the
        // pictures' folder.
        const std::string picture = escapeHtml(pictures[i]);
        html << "<figure><a href=\"" << picture << "\" title=\"open at full size\"><img src=\"" << picture << "\" alt=\"" << picture
             << "\"></a><figcaption>" << (i + 1) << ". " << escapeHtml(visit ? visit->screen : pictures[i]) << "<br>after: "
             << escapeHtml(visit ? visit->step : "") << "</figcaption></figure>\n";
    }
    // The cells must come in the order of the headings. They are passed raw, because table escapes
    // them; headings are written as they are.
    table(html, "Steps", { "line", "frame", "command", "outcome" }, account.steps, [](const Step& step) {
        return std::vector<std::string> { std::to_string(step.line), std::to_string(step.frame), step.command, step.outcome };
    });
    table(html, "Requests", { "frame", "method", "address", "outcome" }, account.requests, [](const Request& request) {
        return std::vector<std::string> { std::to_string(request.frame), request.method, request.url, request.outcome };
    });
    table(html, "Downloads", { "frame", "file", "address", "outcome" }, account.downloads, [](const Download& download) {
        return std::vector<std::string> { std::to_string(download.frame), download.file, download.url, download.outcome };
    });
    html << "</body></html>\n";
    return html.str();
}

}
