// The run report as a person opens it: Debian's Chromium, headless, loads the page of a passing
// and of a failing raro-sim run from disk, takes a screenshot of each, and the tests read the DOM
// it built (scripts run): the failing step marked and opened at, each caption over its own picture,
// the network table holding the run's requests, the log filter showing only the lines that hold
// what was typed into it.
#include "engine/base/variant.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace raro;

namespace {

const char* const kChromium = "/usr/bin/chromium";

// Chromium with the flags of a quiet, throw-away browser; --no-sandbox only as root, where its
// sandbox refuses to start.
test::ProcessResult chromium(const test::TempDir& dir, const std::string& profile, const std::vector<std::string>& extra)
{
    std::vector<std::string> arguments = { kChromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                           "--disable-component-update", "--disable-sync", "--user-data-dir=" + dir.file(profile) };
    if (::geteuid() == 0)
        arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return test::runProcess(arguments, 120);
}

std::string decodeBase64(const std::string& text)
{
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit = c >= 'A' && c <= 'Z' ? c - 'A'
            : c >= 'a' && c <= 'z'       ? c - 'a' + 26
            : c >= '0' && c <= '9'       ? c - '0' + 52
            : c == '+'                   ? 62
            : c == '/'                   ? 63
                                         : -1;
        if (digit < 0)
            break;
        value = value << 6 | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>(value >> bits & 0xFF));
        }
    }
    return out;
}

// Every element that starts with the tag text, up to the end text after it.
std::vector<std::string> elements(const std::string& dom, const std::string& start, const std::string& end)
{
    std::vector<std::string> found;
    for (auto at = dom.find(start); at != std::string::npos; at = dom.find(start, at + 1))
        found.push_back(dom.substr(at, dom.find(end, at) - at));
    return found;
}

std::string attribute(const std::string& element, const std::string& name)
{
    const std::string key = name + "=\"";
    const auto at = element.find(key);
    if (at == std::string::npos)
        return "";
    const auto start = at + key.size();
    return element.substr(start, element.find('"', start) - start);
}

struct OpenedRun {
    std::vector<VariantMap> trace;
    std::string dom;
};

class ReportBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kChromium)) << "the browser tests need Debian's chromium: scripts/setup.sh installs it";
    }

    // raro-sim runs the flow with its pictures in the shared folder, raro-report writes the page,
    // Chromium takes a screenshot of it and dumps its DOM.
    OpenedRun runAndOpen(const std::string& name, const std::string& flow, int exitCode)
    {
        test::writeFile(dir.file(name + ".flow"), flow);
        auto sim = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file(name + "-w"), "--flow", dir.file(name + ".flow"), "--trace",
                                      dir.file(name + ".jsonl"), "--screenshots", dir.file("shots") });
        EXPECT_EQ(sim.exitCode, exitCode) << sim.err;
        std::filesystem::create_directories(dir.file(name + "-report"));
        auto report = test::runProcess({ RARO_REPORT_PATH, dir.file(name + ".jsonl"), dir.file(name + "-report") });
        EXPECT_EQ(report.exitCode, 0) << report.err;
        const std::string page = "file://" + dir.file(name + "-report/index.html");
        const std::string picture = std::string(RARO_BUILD_DIR) + "/test-output/browser/" + name + "-report.png";
        std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
        std::filesystem::remove(picture);
        auto shot = chromium(dir, name + "-profile-shot", { "--window-size=1280,1600", "--screenshot=" + picture, page });
        EXPECT_EQ(shot.exitCode, 0) << shot.err;
        EXPECT_EQ(test::readFile(picture).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
        return { test::readTrace(dir.file(name + ".jsonl")), dumpDom(name + "-profile-dom", page) };
    }

    // The DOM the page's scripts built once it loaded.
    std::string dumpDom(const std::string& profile, const std::string& page)
    {
        auto dump = chromium(dir, profile, { "--dump-dom", page });
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        return dump.out;
    }

    // Each figure's caption names the file whose bytes its picture holds, and that file is one
    // this run's trace names.
    static void expectCaptionsOverTheirOwnPictures(const OpenedRun& run)
    {
        std::map<std::string, std::string> named; // file name -> path, from the trace
        for (const auto& event : run.trace) {
            if (event.at("ev").asString() == "screenshot")
                named[std::filesystem::path(event.at("path").asString()).filename().string()] = event.at("path").asString();
        }
        ASSERT_FALSE(named.empty());
        const auto figures = elements(run.dom, "<figure data-file=", "</figure>");
        ASSERT_FALSE(figures.empty());
        std::map<std::string, int> shown;
        for (const auto& figure : figures) {
            const std::string file = attribute(figure, "data-file");
            ASSERT_TRUE(named.count(file)) << file << " is no picture of this run";
            const std::string caption = figure.substr(figure.find("<figcaption>"));
            EXPECT_EQ(caption.find("<figcaption>" + file), 0u) << caption;
            const std::string source = attribute(figure, "src");
            ASSERT_EQ(source.rfind("data:image/png;base64,", 0), 0u) << file;
            EXPECT_TRUE(decodeBase64(source.substr(source.find(',') + 1)) == test::readFile(named[file])) << file << " shows another picture";
            ++shown[file];
        }
        for (const auto& [file, path] : named)
            EXPECT_TRUE(shown.count(file)) << file << " is not shown";
    }

    // The network table's rows are the run's requests and downloads, in the order they started.
    static void expectTheNetworkTableHoldsTheRequests(const OpenedRun& run)
    {
        std::vector<std::string> sent, listed;
        for (const auto& event : run.trace) {
            const std::string ev = event.at("ev").asString();
            if (ev == "http" || ev == "download")
                sent.push_back(event.at("url").asString());
        }
        ASSERT_FALSE(sent.empty());
        for (const auto& row : elements(run.dom, "<tr class=\"request", "</tr>")) {
            const auto cells = elements(row, "<td>", "</td>");
            ASSERT_GE(cells.size(), 2u) << row;
            listed.push_back(cells[1].substr(4));
        }
        EXPECT_EQ(listed, sent);
    }

    test::TempDir dir;
};

const std::string kToGender = "wait_screen GetstartedScence 10\nscreenshot SHOTS/00-start.png\ntap btnStart\nwait_screen Gnder 2\n";

TEST_F(ReportBrowserTest, APassingAndAFailingRunOpenInTheBrowserEachWithItsOwnPicturesAndRequests)
{
    auto flow = [&](const std::string& tail) {
        std::string text = kToGender + tail;
        text.replace(text.find("SHOTS"), 5, dir.file("shots"));
        return text;
    };
    const OpenedRun passed = runAndOpen("passing", flow("tap btnMale\nwait_screen Yage 2\n"), 0);
    EXPECT_EQ(passed.dom.find("step failed"), std::string::npos);
    EXPECT_EQ(passed.dom.find("<body data-opened-at"), std::string::npos);
    EXPECT_NE(passed.dom.find("<div class=\"result passed\">"), std::string::npos);
    expectCaptionsOverTheirOwnPictures(passed);
    expectTheNetworkTableHoldsTheRequests(passed);

    // A shorter run into the same screenshots folder: the longer run's last picture stays there,
    // and its page must not show it.
    const OpenedRun failed = runAndOpen("failing", flow("tap nosuch\n"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("shots/004-Yage.png")));
    EXPECT_EQ(failed.dom.find("004-Yage.png"), std::string::npos);
    // The failing step is marked, with its FILE:LINE and reason, and the page's script opened the
    // page at it.
    EXPECT_NE(failed.dom.find("<body data-opened-at=\"step-5\">"), std::string::npos);
    const auto marked = elements(failed.dom, "<tr id=\"step-5\" class=\"step failed\"", "</tr>");
    ASSERT_EQ(marked.size(), 1u) << failed.dom.substr(0, 2000);
    EXPECT_NE(marked[0].find(dir.file("failing.flow") + ":5"), std::string::npos) << marked[0];
    EXPECT_NE(marked[0].find("no visible node named 'nosuch'"), std::string::npos) << marked[0];
    EXPECT_NE(marked[0].find("<figure data-file=\"004-flow_end.png\">"), std::string::npos) << marked[0];
    EXPECT_EQ(elements(failed.dom, "class=\"step failed\"", ">").size(), 1u);
    expectCaptionsOverTheirOwnPictures(failed);
    expectTheNetworkTableHoldsTheRequests(failed);
}


// The run's log lines as the page's rows: each row's text, and whether the filter left it shown.
struct LogRow {
    std::string text;
    bool shown;
};

std::vector<LogRow> logRows(const std::string& dom)
{
    std::vector<LogRow> rows;
    for (const auto& row : elements(dom, "<tr class=\"line\"", "</tr>")) {
        const auto code = row.find("<code>") + 6;
        rows.push_back({ row.substr(code, row.find("</code>", code) - code), row.find("display: none") == std::string::npos });
    }
    return rows;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(ReportBrowserTest, TheLogFilterShowsOnlyTheLinesThatHoldWhatWasTyped)
{
    // Truncated answers from every form endpoint: the app prints a line for each that failed.
    std::string flow;
    for (const char* path : { "andgamedownloads", "andversion", "andlevelupdate", "userinsert", "andactiveusers", "anduserinactive", "ads",
                              "placements", "moreapps", "moreappsdata" })
        flow += std::string("server_fault /newparse/") + path + ".php truncate\n";
    flow += "wait_screen GetstartedScence 10\nwait_idle 10\ntap btnStart\nwait_screen Gnder 2\nwait_idle 10\n";
    const OpenedRun run = runAndOpen("faults", flow, 0);
    std::vector<std::string> printed;
    for (const auto& event : run.trace) {
        const std::string ev = event.at("ev").asString();
        if (ev == "print" || ev == "log")
            printed.push_back(event.at("text").asString());
    }
    const auto unfiltered = logRows(run.dom);
    ASSERT_EQ(unfiltered.size(), printed.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(unfiltered[i].text, printed[i]);
        EXPECT_TRUE(unfiltered[i].shown) << printed[i];
    }

    // The page as written, with one script at its end that types into the filter as a person
    // does (the box's value, then its input event), after the page's own scripts ran.
    const std::string page = test::readFile(dir.file("faults-report/index.html"));
    struct Case {
        const char* typed; // JSON: what is typed, one after the other
        std::string holds; // what a shown line holds, lowered
    };
    const Case cases[] = { { "[\"Update\"]", "update" }, { "[\"Update\", \"\"]", "" }, { "[\"no line holds this\"]", "no line holds this" } };
    int number = 0;
    for (const auto& row : cases) {
        std::string typed = page;
        typed.insert(typed.rfind("</body>"), std::string("<script>window.addEventListener('DOMContentLoaded', function () {"
                                                         " var box = document.getElementById('log-filter');")
                                                 + row.typed + ".forEach(function (text) { box.value = text; box.dispatchEvent(new Event('input')); }); });</script>");
        const std::string file = dir.file("typed-" + std::to_string(++number) + ".html");
        test::writeFile(file, typed);
        const auto rows = logRows(dumpDom("typed-profile-" + std::to_string(number), "file://" + file));
        ASSERT_EQ(rows.size(), printed.size()) << row.typed;
        std::size_t shown = 0;
        for (const auto& line : rows) {
            EXPECT_EQ(line.shown, lowered(line.text).find(row.holds) != std::string::npos) << row.typed << ": " << line.text;
            shown += line.shown;
        }
        // The first case shows some lines and hides others, or it would tell nothing.
        EXPECT_TRUE(row.holds != "update" || (shown > 0 && shown < rows.size())) << shown << " of " << rows.size();
    }
}

}
