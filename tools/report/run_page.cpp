/*
 * Builds the HTML page of one run, with its pictures embedded, and an index page that links
 * several runs. Page loads the pictures in its constructor; write() then appends the header, the
 * sections in a fixed order, the picture data and the script to one stream that its methods share.
 * Sections refer to a picture by its index, and the script resolves that index in the JSON list
 * near the end of the page. Element ids, classes and data attributes tie the markup to kStyle and
 * kScript, so a rename has to be made in all of them. Free text from the trace passes through
 * escapeHtml on its way in.
 */
#include "tools/report/run_page.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace raro::report {

namespace {

// The virtual times on the page rest on this rate; the wall times come from the trace's own
// milliseconds.
constexpr double kFramesPerSecond = 60;

// Fits element text and attribute values in double quotes, the form used throughout the pages. A
// single quote passes unchanged, so a value must not go into a single-quoted attribute. Text must
// be escaped exactly once: a second pass would turn "&lt;" into "&amp;lt;" and show the entity
// instead of the character.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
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

// Packs three bytes into 24 bits and writes them as four digits of 6 bits. The single byte "M"
// (77) gives the digits 19 and 16, "T" and "Q", and two padding signs: "TQ==".
std::string base64(const std::string& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three: 5 bytes make 2 groups and so 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end count as 0. The cast to unsigned char keeps a byte of 128 or more
        // from becoming negative, which would spill sign bits over its neighbours in the packed
        // value.
        const auto at = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
        const unsigned value = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kDigits[value >> 18 & 63];
        out += kDigits[value >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[value >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
    }
    return out;
}

// The pattern must hold exactly one conversion, and it must take a double. A result longer than 63
// characters is cut.
std::string fixed(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Frame 90 gives "1.50 s". It also serves for a difference between two frames, as in network().
std::string virtualTime(long frame)
{
    return fixed("%.2f s", static_cast<double>(frame) / kFramesPerSecond);
}

std::string sizeText(double bytes)
{
    if (bytes < 0)
        return "";
    if (bytes < 1024)
        return fixed("%.0f B", bytes);
    if (bytes < 1024 * 1024)
        return fixed("%.1f KB", bytes / 1024);
    return fixed("%.1f MB", bytes / (1024 * 1024));
}

std::string prettyJson(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    // An answer that isn't JSON, such as an HTML error page, comes back unchanged so that the
    // reader still sees it.
    if (document.HasParseError())
        return text;
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Shared by the run page and the index. "bad" marks the row of a failed request or run, "failed"
// the result box and the row of a failed step, and "missing" the notice for an absent picture. The
// viewer stays hidden until the script sets its display.
const char* const kStyle = R"(
body{font-family:sans-serif;background:#1e1f22;color:#e8e8e8;margin:0 16px 40px}
header{position:sticky;top:0;background:#1e1f22;padding:8px 0;z-index:2;border-bottom:1px solid #444}
h1{font-size:20px;margin:4px 0}h2{font-size:17px;margin:24px 0 8px}
nav a{color:#9cc3ff;margin-right:14px;font-size:14px}
.result{padding:10px 14px;font-size:18px;font-weight:bold;border-radius:4px;margin:6px 0}
.passed{background:#1d5e2e}.failed{background:#b3261e;font-size:24px}
.failure a{color:#fff}
table{border-collapse:collapse;width:100%}
td,th{border:1px solid #444;padding:3px 8px;text-align:left;font-size:13px;vertical-align:top}
th{background:#2b2d31}
tr.bad td{background:#5a1d19}
tr.step.failed td{background:#8f1d16;font-weight:bold;outline:2px solid #ff6b5e}
code,pre{font-family:monospace;font-size:12px;white-space:pre-wrap;word-break:break-all;margin:0}
figure{display:inline-block;margin:6px;text-align:center;vertical-align:top}
figure img{border:1px solid #555;cursor:zoom-in}
.shots img{width:200px}.step img{width:40px}.step figcaption{font-size:11px}
.visit{display:inline-block;vertical-align:top;margin:6px;padding:6px;border:1px solid #444;border-radius:4px}
figcaption{font-size:12px;max-width:220px;word-break:break-all}
.facts{font-size:12px;text-align:left;max-width:220px;min-height:70px}
#viewer{display:none;position:fixed;inset:0;background:rgba(0,0,0,.85);z-index:9;align-items:center;justify-content:center;cursor:zoom-out}
#viewer img{max-width:95vw;max-height:95vh}
input{font-size:14px;padding:3px 6px;margin-bottom:6px;width:320px}
.missing{color:#ff9b8f;font-size:12px}
)";

// The pictures into their places, the viewer for full size, the log filter, and opening at the
// failing step.
const char* const kScript = R"(
document.addEventListener('click', function (e) {
  var viewer = document.getElementById('viewer');
  if (e.target.tagName === 'IMG' && e.target.closest('figure')) {
    viewer.querySelector('img').src = e.target.src;
    viewer.style.display = 'flex';
  } else if (e.target.closest('#viewer')) {
    viewer.style.display = 'none';
  }
});
function filterLog(text) {
  var wanted = text.toLowerCase();
  document.querySelectorAll('#log tr.line').forEach(function (row) {
    row.style.display = row.textContent.toLowerCase().indexOf(wanted) >= 0 ? '' : 'none';
  });
}
window.addEventListener('DOMContentLoaded', function () {
  var sources = JSON.parse(document.getElementById('picture-data').textContent);
  document.querySelectorAll('img[data-picture]').forEach(function (img) {
    img.src = sources[Number(img.getAttribute('data-picture'))];
  });
  var failed = document.querySelector('tr.step.failed');
  if (failed) {
    window.scrollTo(0, Math.max(0, failed.getBoundingClientRect().top + window.scrollY - window.innerHeight / 3));
    document.body.setAttribute('data-opened-at', failed.id);
  }
});
)";

// Meant for one page: construct it, then call write() once, since a second call would append
// another document to m_html. It keeps a reference to the account, which has to outlive it.
class Page {
public:
    // Each picture is read once; the page holds it once, in a JSON list its script puts into
    // every <img> that shows it, however many steps show the same screen.
    Page(const RunAccount& account, const PictureReader& read) : m_account(account)
    {
        // A picture that can't be read still gets an entry, an empty one, so that m_sources[i]
        // belongs to pictures[i]. figure() and the script both rely on that match.
        for (const Picture& picture : account.pictures) {
            auto bytes = read(picture.path);
            m_sources.push_back(bytes ? "data:image/png;base64," + base64(*bytes) : "");
        }
    }

    std::string write()
    {
        const bool failed = m_account.failed();
        const std::string title = (failed ? "FAILED: " : "") + m_account.flowName() + " - Raro run";
        m_html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << escapeHtml(title) << "</title>\n<style>" << kStyle
               << "</style></head><body>\n<header><h1>" << escapeHtml(m_account.flowName()) << "</h1>\n<div class=\"run\">";
        m_html << "started " << escapeHtml(m_account.started.empty() ? "(unknown)" : m_account.started);
        // The width stays 0 when the trace has no run_start, and the size is then left out.
        if (m_account.width > 0)
            m_html << " &middot; " << m_account.width << "x" << m_account.height;
        m_html << " &middot; " << m_account.lastFrame << " frames (" << virtualTime(m_account.lastFrame) << " virtual)</div>\n";
        m_html << "<div class=\"result " << (failed ? "failed" : "passed") << "\">" << (failed ? "FAILED: " : "") << escapeHtml(m_account.result())
               << "</div>\n";
        if (!m_account.failedAt().empty())
            m_html << "<div class=\"failure\"><a href=\"#step-" << m_account.line << "\">" << escapeHtml(m_account.failedAt()) << "</a>: "
                   << escapeHtml(m_account.reason) << "</div>\n";
        m_html << "<nav><a href=\"#steps\">Steps</a><a href=\"#screens\">Screens</a><a href=\"#pictures\">Pictures</a>"
                  "<a href=\"#network\">Network</a><a href=\"#messages\">Bridge and Java</a><a href=\"#log\">Log</a></nav></header>\n";
        steps();
        screens();
        pictures();
        network();
        messages();
        log();
        m_html << "<div id=\"viewer\"><img alt=\"full size\"></div>\n<script id=\"picture-data\" type=\"application/json\">[";
        // The comma goes in front of each entry but the first, since JSON allows none after the
        // last. Entries need no escaping: the prefix and the base64 digits contain no quote,
        // backslash or "<", so they can end neither the string nor the script element early.
        for (std::size_t i = 0; i < m_sources.size(); ++i)
            m_html << (i ? ",\n\"" : "\"") << m_sources[i] << "\"";
        m_html << "]</script>\n<script>" << kScript << "</script>\n</body></html>\n";
        return m_html.str();
    }

private:
    // A picture with a caption that names its own file; one that cannot be read says so.
    void figure(int index, const std::string& extra = "")
    {
        // An index of -1 means no picture, so callers can pass on the index of a step or visit
        // without checking it.
        if (index < 0 || index >= static_cast<int>(m_account.pictures.size()))
            return;
        const Picture& picture = m_account.pictures[static_cast<std::size_t>(index)];
        const std::string file = escapeHtml(fileNameOf(picture.path));
        m_html << "<figure data-file=\"" << file << "\">";
        // The image gets an index in place of a src; the script sets the src from the picture list
        // once the document has loaded.
        if (!m_sources[static_cast<std::size_t>(index)].empty())
            m_html << "<img alt=\"" << file << "\" title=\"" << escapeHtml(picture.path) << "\" data-picture=\"" << index << "\">";
        else
            m_html << "<div class=\"missing\">cannot read " << escapeHtml(picture.path) << "</div>";
        // The extra text goes in as markup, so the caller has to escape whatever needs it.
        m_html << "<figcaption>" << file << "<br>" << escapeHtml(picture.screen) << ", frame " << picture.frame << extra << "</figcaption></figure>";
    }

    // Leaves the section element open; the caller must close it after its content. The id has to
    // match a link in the navigation bar, and both id and title are written unescaped, so they
    // should stay literals.
    void heading(const char* id, const char* title, std::size_t count)
    {
        m_html << "<section id=\"" << id << "\"><h2>" << title << " (" << count << ")</h2>\n";
    }

    void steps()
    {
        heading("steps", "Steps", m_account.steps.size());
        m_html << "<table><tr><th>line</th><th>command</th><th>outcome</th><th>frames</th><th>virtual time</th><th>wall time</th>"
                  "<th>screen after</th></tr>\n";
        // The same fallback as in failedAt(), so the address in a row reads like the one in the
        // header.
        const std::string flow = m_account.flow.empty() ? "flow" : m_account.flow;
        for (const Step& step : m_account.steps) {
            // The header's failure link leads to this id. On opening, the script scrolls to the
            // first row that has both classes, "step" and "failed".
            m_html << "<tr id=\"step-" << step.line << "\" class=\"step" << (step.failed ? " failed" : "") << "\" data-line=\"" << step.line << "\">";
            m_html << "<td>" << escapeHtml(flow) << ":" << step.line << "</td><td><code>" << escapeHtml(step.command) << "</code></td><td>"
                   << escapeHtml(step.outcome) << "</td><td>" << step.frame;
            // A step from frame 120 to 180 shows both frames here and 2.00 s and 3.00 s in the
            // next cell; one without a known end shows only its start.
            if (step.endFrame >= 0)
                m_html << " &rarr; " << step.endFrame;
            m_html << "</td><td>" << virtualTime(step.frame);
            if (step.endFrame >= 0)
                m_html << " &rarr; " << virtualTime(step.endFrame);
            // A time of 0 ms is a real reading and is shown; a negative one means unknown and
            // leaves the cell blank.
            m_html << "</td><td>" << (step.wallMs >= 0 ? std::to_string(step.wallMs) + " ms" : "") << "</td><td>";
            figure(step.picture);
            m_html << "</td></tr>\n";
        }
        m_html << "</table></section>\n";
    }

    void screens()
    {
        heading("screens", "Screens", m_account.visits.size());
        m_html << "<div class=\"shots\">\n";
        for (std::size_t i = 0; i < m_account.visits.size(); ++i) {
            const Visit& visit = m_account.visits[i];
            m_html << "<div class=\"visit\" data-screen=\"" << escapeHtml(visit.screen) << "\">";
            m_html << "<div class=\"facts\"><b>" << (i + 1) << ". " << escapeHtml(visit.screen) << "</b><br>frame " << visit.frame << " ("
                   << virtualTime(visit.frame) << ")<br>after: <code>" << escapeHtml(visit.step) << "</code>";
            // The list is folded away because it repeats for each visit everything stored by then;
            // the count stays visible.
            m_html << "<details><summary>stored preferences (" << visit.preferences.size() << ")</summary><table>";
            for (const auto& [key, value] : visit.preferences)
                m_html << "<tr><td>" << escapeHtml(key) << "</td><td>" << escapeHtml(value) << "</td></tr>";
            m_html << "</table></details></div>";
            // figure() writes nothing for -1, so this notice takes its place. A picture that was
            // taken but can't be read gets its notice from figure() instead.
            if (visit.picture < 0)
                m_html << "<div class=\"missing\">no screenshot (run with --screenshots)</div>";
            figure(visit.picture);
            m_html << "</div>\n";
        }
        m_html << "</div></section>\n";
    }

    void pictures()
    {
        heading("pictures", "Pictures", m_account.pictures.size());
        m_html << "<div class=\"shots\">\n";
        for (std::size_t i = 0; i < m_account.pictures.size(); ++i) {
            const std::string& cause = m_account.pictures[i].cause;
            // A screen's own picture needs no further remark. Any cause other than "screen" and
            // "flow_end" is labelled as a flow screenshot.
            figure(static_cast<int>(i), cause == "screen" ? "" : "<br>" + escapeHtml(cause == "flow_end" ? "at the run's end" : "flow screenshot"));
            m_html << "\n";
        }
        m_html << "</div></section>\n";
    }

    void network()
    {
        heading("network", "Network", m_account.requests.size());
        m_html << "<table><tr><th>method</th><th>address</th><th>status</th><th>frames</th><th>duration</th><th>size</th><th>sent</th>"
                  "<th>answer</th></tr>\n";
        for (const Request& request : m_account.requests) {
            // Rows marked "bad" include transfers that never ended, since readAccount marks a
            // transfer as failed from its start.
            m_html << "<tr class=\"request" << (request.failed ? " bad" : "") << "\" data-id=\"" << request.id << "\"><td>"
                   << escapeHtml(request.download ? "GET (download)" : request.method) << "</td><td>" << escapeHtml(request.url) << "</td><td>"
                   << escapeHtml(request.outcome) << "</td><td>" << request.frame;
            if (request.endFrame >= 0)
                m_html << " &rarr; " << request.endFrame;
            m_html << "</td><td>";
            // Frames 100 to 160 give "1.00 s virtual".
            if (request.endFrame >= 0)
                m_html << virtualTime(request.endFrame - request.frame) << " virtual";
            // The leading comma counts on the virtual time standing before it. That holds because
            // readAccount sets the wall time only together with the end frame.
            if (request.wallMs >= 0)
                m_html << ", " << request.wallMs << " ms wall";
            // For a download, the sent field holds the whole path, so the shorter file name is
            // shown instead.
            m_html << "</td><td>" << sizeText(request.size) << "</td><td><code>" << escapeHtml(request.download ? request.file : request.sent)
                   << "</code></td><td>";
            // The byte count is that of the answer as received, not of the indented text shown
            // below it. Downloads carry no answer and leave the cell empty.
            if (!request.answer.empty())
                m_html << "<details><summary>JSON (" << request.answer.size() << " bytes)</summary><pre>" << escapeHtml(prettyJson(request.answer))
                       << "</pre></details>";
            m_html << "</td></tr>\n";
        }
        m_html << "</table></section>\n";
    }

    // Both bridge directions, Java calls and opened links share one table in trace order, so their
    // sequence can be followed; the kind column tells them apart.
    void messages()
    {
        heading("messages", "Bridge messages and Java calls", m_account.messages.size());
        m_html << "<table><tr><th>frame</th><th>kind</th><th>method</th><th>parameters</th></tr>\n";
        for (const Message& message : m_account.messages)
            m_html << "<tr><td>" << message.frame << "</td><td>" << escapeHtml(message.kind) << "</td><td>" << escapeHtml(message.name)
                   << "</td><td><code>" << escapeHtml(message.parameters) << "</code></td></tr>\n";
        m_html << "</table></section>\n";
    }

    void log()
    {
        heading("log", "Log", m_account.logs.size());
        // The filter runs on each change of the input. Clearing it brings back all rows, because
        // an empty text is found in every row.
        m_html << "<input id=\"log-filter\" type=\"search\" placeholder=\"filter the log by text\" oninput=\"filterLog(this.value)\">\n";
        m_html << "<table><tr><th>frame</th><th>kind</th><th>text</th></tr>\n";
        // The class "line" keeps the heading row out of the filter, which searches the whole row,
        // frame and kind included. The kind needs no escaping, as readAccount stores only "print"
        // or "log" there.
        for (const LogLine& line : m_account.logs)
            m_html << "<tr class=\"line\"><td>" << line.frame << "</td><td>" << line.kind << "</td><td><code>" << escapeHtml(line.text)
                   << "</code></td></tr>\n";
        m_html << "</table></section>\n";
    }

    const RunAccount& m_account;
    std::vector<std::string> m_sources; // each picture's data: address, "" when it cannot be read
    std::ostringstream m_html;
};

}

// The temporary Page lives until write() has returned its string, and the reader is called only
// while the Page is being constructed.
std::string accountPage(const RunAccount& account, const PictureReader& readPicture)
{
    return Page(account, readPicture).write();
}

std::string indexPage(const std::vector<IndexEntry>& runs)
{
    std::size_t failures = 0;
    // failed() adds 1 when true. With 2 failures in 5 runs the title says "FAILED: 5 Raro runs"
    // and the result box "2 failed".
    for (const auto& run : runs)
        failures += run.account.failed();
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << (failures ? "FAILED: " : "") << runs.size()
         << " Raro runs</title>\n<style>" << kStyle << "</style></head><body>\n<h1>" << runs.size() << " runs</h1>\n<div class=\"result "
         << (failures ? "failed" : "passed") << "\">" << (failures ? std::to_string(failures) + " failed" : std::string("all passed"))
         << "</div>\n<table><tr><th>flow</th><th>started</th><th>result</th><th>steps</th><th>screens</th></tr>\n";
    // Rows keep the order of the list passed in. This page has no pictures and no log, so it goes
    // without kScript.
    for (const auto& run : runs) {
        html << "<tr class=\"run" << (run.account.failed() ? " bad" : "") << "\"><td><a href=\"" << escapeHtml(run.page) << "\">"
             << escapeHtml(run.account.flowName()) << "</a></td><td>" << escapeHtml(run.account.started) << "</td><td>"
             << escapeHtml(run.account.result()) << "</td><td>" << run.account.steps.size() << "</td><td>" << run.account.visits.size()
             << "</td></tr>\n";
    }
    html << "</table></body></html>\n";
    return html.str();
}

}
