/*
 * Runs the report program as a child process on small hand-written traces, one JSON event to a
 * line, and checks what it prints and the HTML it writes. The tests share one path: fill a
 * temporary folder, start the program with a trace and an output folder, check the exit code, then
 * search the page text for exact fragments. Each test makes its own folder, so none depends on
 * another's files or on test order. The fragments include tags, attributes and cell order, so a
 * change to the page's markup means changing the expected strings here too.
 */
#include "engine/services/json_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace raro;

namespace {

// The page's figures that show the picture file NAME, each from its start to its end.
std::vector<std::string> figuresOf(const std::string& html, const std::string& name)
{
    // The start mark includes the closing quote and bracket, so a name matches only in full and
    // only when data-file is the tag's sole attribute.
    std::vector<std::string> found;
    const std::string start = "<figure data-file=\"" + name + "\">";
    // Searching again from one character further on finds later figures of the same picture, since
    // a picture may be shown more than once. Each piece stops just before its closing tag; without
    // a closing tag the length is larger than the text left, and substr then takes all the rest.
    for (auto at = html.find(start); at != std::string::npos; at = html.find(start, at + 1))
        found.push_back(html.substr(at, html.find("</figure>", at) - at));
    return found;
}

// Pictures must be matched to screens through the paths in the trace, not through the folder's
// contents or order. The folder is therefore given one file too many and a name order that differs
// from the order of the screenshot events.
TEST(ReportTest, EachPictureIsTheOneItsTraceEventNamesWithItsOwnCaption)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("shots"));
    // An earlier, longer run's picture lies in the folder too; this run never names it.
    test::writeFile(dir.file("shots/001-Progressbar.png"), "progress");
    // The picture files hold plain words, so their base64 form can be written out below. Their
    // lengths cover each padding case: "start-pic" has 9 bytes and needs none, "progress" has 8
    // and ends in one "=", "gender-pic" has 10 and ends in two.
    test::writeFile(dir.file("shots/002-Gnder.png"), "gender-pic");
    test::writeFile(dir.file("shots/003-MainMenu.png"), "stale-pic");
    // By name this file sorts before the numbered ones, because '-' comes before '1', yet the
    // trace takes it between the two screen pictures. Pairing by sorted position would give each
    // screen a wrong picture.
    test::writeFile(dir.file("shots/00-start.png"), "start-pic");
    const std::string shots = dir.file("shots");
    // Three lines in the middle are no usable events: plain text, a screen without name or frame,
    // and an array. The run must still be reported, with Gnder as screen 2. Both download
    // addresses end in data.zip, so only the saved path tells them apart, and only the first
    // carries an id. Its frames 0 to 5 at 60 frames a second give 0.08 s, and 1352355 bytes
    // divided by 1048576 give 1.3 MB.
    test::writeFile(dir.file("trace.jsonl"),
                    "{\"frame\":0,\"ev\":\"run_start\",\"flow\":\"/f/first.flow\",\"started\":\"2027-01-02T10:00:00Z\",\"width\":720,\"height\":1280}\n"
                    "{\"frame\":0,\"ev\":\"screen\",\"name\":\"Progressbar\"}\n"
                    "{\"frame\":1,\"ev\":\"screenshot\",\"path\":\"" + shots + "/001-Progressbar.png\",\"screen\":\"Progressbar\",\"cause\":\"screen\"}\n"
                    "{\"frame\":0,\"ev\":\"download\",\"id\":2,\"url\":\"http://h/p/data.zip\",\"path\":\"/w/data.zip\"}\n"
                    "{\"frame\":3,\"ev\":\"download\",\"url\":\"http://h/m/data.zip?x=1\",\"path\":\"/w/moreapps.zip\"}\n"
                    "not json at all\n"
                    "{\"ev\":\"screen\"}\n"
                    "[1,2]\n"
                    "{\"frame\":5,\"ev\":\"download_done\",\"id\":2,\"url\":\"http://h/p/data.zip\",\"ok\":true,\"error\":\"\",\"size\":1352355,\"ms\":70}\n"
                    "{\"frame\":6,\"ev\":\"download_done\",\"url\":\"http://h/m/data.zip?x=1\",\"ok\":false,\"error\":\"404\"}\n"
                    "{\"frame\":8,\"ev\":\"step\",\"line\":2,\"command\":\"screenshot shots/00-start.png\"}\n"
                    "{\"frame\":8,\"ev\":\"screenshot\",\"path\":\"" + shots + "/00-start.png\",\"screen\":\"Progressbar\",\"cause\":\"command\"}\n"
                    "{\"frame\":9,\"ev\":\"step\",\"line\":3,\"command\":\"tap <Male>\"}\n"
                    "{\"frame\":9,\"ev\":\"screen\",\"name\":\"Gnder\"}\n"
                    "{\"frame\":9,\"ev\":\"screenshot\",\"path\":\"" + shots + "/002-Gnder.png\",\"screen\":\"Gnder\",\"cause\":\"screen\"}\n"
                    "{\"frame\":10,\"ev\":\"pref\",\"key\":\"Gender\",\"value\":\"Male\"}\n"
                    "{\"frame\":11,\"ev\":\"quit\"}\n"
                    "{\"frame\":11,\"ev\":\"flow_end\",\"status\":\"completed\",\"line\":3,\"reason\":\"\"}\n");
    // The trace comes first, the folder for the page second; here that is the folder that already
    // holds the pictures.
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), dir.file("shots") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A screen's cause is the last step before it, or the launch when there was none: "tap <Male>"
    // precedes Gnder in the trace. The failed download is called moreapps.zip, a name found only
    // in the path of its starting event, so the end event has to be joined to that one. Printed
    // text keeps its angle brackets, unlike the page.
    for (const char* line : { "Result: completed\n", "1. Progressbar", "after: launch", "2. Gnder", "after: tap <Male>", "frame 5: download of data.zip finished",
                              "frame 6: download of moreapps.zip failed: 404", "frame 10: stored Gender = Male", "frame 11: the app ended" })
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    const std::string html = test::readFile(dir.file("shots/index.html"));
    // The trace gives the flow as /f/first.flow; the heading keeps only the file name.
    EXPECT_NE(html.find("<h1>first.flow</h1>"), std::string::npos);
    EXPECT_NE(html.find("started 2027-01-02T10:00:00Z"), std::string::npos);
    // Every figure of a picture holds that picture's own bytes and names it; the flow's own
    // screenshot shifts nothing, and the earlier run's picture is not shown.
    const std::pair<const char*, const char*> pictures[] = {
        { "001-Progressbar.png", "cHJvZ3Jlc3M=" }, { "002-Gnder.png", "Z2VuZGVyLXBpYw==" }, { "00-start.png", "c3RhcnQtcGlj" } };
    // The picture bytes stand once in a JSON list inside a script element, and figures refer to
    // them by position in that list. The checks below follow that reference instead of looking for
    // the bytes inside the figure.
    const auto store = html.find("<script id=\"picture-data\" type=\"application/json\">");
    ASSERT_NE(store, std::string::npos);
    const auto listStart = html.find('[', store);
    // The text from the first '[' up to the closing script tag has to parse as JSON by itself, so
    // nothing but the list may stand there.
    const Result<Variant> sources = parseJsonText(html.substr(listStart, html.find("</script>", listStart) - listStart));
    // Stops the test here on bad JSON, since the loop below reads the parsed list.
    ASSERT_TRUE(sources) << sources.error();
    for (const auto& [file, bytes] : pictures) {
        const auto figures = figuresOf(html, file);
        // Without this check a picture missing from the page would pass unnoticed, because the
        // inner loop would have nothing to run over.
        EXPECT_FALSE(figures.empty()) << file;
        for (const auto& figure : figures) {
            const auto at = figure.find("data-picture=\"");
            ASSERT_NE(at, std::string::npos) << figure;
            // The mark data-picture=" is 14 characters long, so the number starts right after it.
            // The conversion stops at the first character that is no digit, so the closing quote
            // ends it: 2"> is read as 2.
            const auto index = static_cast<std::size_t>(std::stoul(figure.substr(at + 14)));
            // Has to come before the next line, which uses the index on the list without a check
            // of its own.
            ASSERT_LT(index, sources->vectorRef().size());
            EXPECT_EQ(sources->vectorRef()[index].asString(), std::string("data:image/png;base64,") + bytes) << figure;
            // Only the start of the caption is fixed: the file name comes first and other text may
            // follow it.
            EXPECT_NE(figure.find(std::string("<figcaption>") + file), std::string::npos) << figure;
        }
    }
    // The stale picture must be absent both by name and by content; the next line looks for the
    // base64 form of "stale-pic".
    EXPECT_EQ(html.find("003-MainMenu.png"), std::string::npos);
    EXPECT_EQ(html.find("c3RhbGUtcGlj"), std::string::npos);
    // The search heeds case. A failed download is written as "failed: 404" in its row, while
    // capitals are kept for a failed run, and this run completed.
    EXPECT_EQ(html.find("FAILED"), std::string::npos);
    // The downloads with their outcomes and sizes; the failed one is marked.
    EXPECT_NE(html.find("<tr class=\"request\" data-id=\"2\"><td>GET (download)</td><td>http://h/p/data.zip</td><td>finished</td><td>0 &rarr; 5</td>"
                        "<td>0.08 s virtual, 70 ms wall</td><td>1.3 MB</td><td><code>data.zip</code>"),
              std::string::npos)
        << html;
    // A download whose events carry no id is shown with id 0. Its row still joins start and end,
    // and the extra class "bad" marks the failure.
    EXPECT_NE(html.find("<tr class=\"request bad\" data-id=\"0\"><td>GET (download)</td><td>http://h/m/data.zip?x=1</td><td>failed: 404</td>"),
              std::string::npos)
        << html;
}

// One failing trace feeds each section of the page, and the expected rows follow from its numbers.
// Times come from frames at 60 a second: the step ending at frame 300 ends at 5.00 s, and the
// screen at frame 4 appears at 0.07 s. Wall times are copied from the "ms" values and have no tie
// to the frames.
TEST(ReportTest, AFailedRunsPageMarksTheStepAndShowsTheNetworkMessagesLogAndScreenFacts)
{
    test::TempDir dir;
    test::writeFile(dir.file("end.png"), "end-pic");
    test::writeFile(dir.file("trace.jsonl"),
                    "{\"frame\":0,\"ev\":\"run_start\",\"flow\":\"flows/x.flow\",\"started\":\"2027-01-02T10:00:00Z\",\"width\":720,\"height\":1280}\n"
                    "{\"frame\":0,\"ev\":\"pref\",\"key\":\"isDownloadsuccess\",\"value\":true,\"ok\":true}\n"
                    "{\"frame\":0,\"ev\":\"http\",\"id\":1,\"method\":\"POST\",\"url\":\"http://h/a.php\",\"body\":\"x=1\"}\n"
                    "{\"frame\":0,\"ev\":\"http\",\"id\":2,\"method\":\"POST\",\"url\":\"http://h/a.php\",\"body\":\"x=2\"}\n"
                    "{\"frame\":0,\"ev\":\"http\",\"id\":3,\"method\":\"POST\",\"url\":\"http://h/never.php\",\"body\":\"\"}\n"
                    "{\"frame\":0,\"ev\":\"step\",\"line\":1,\"command\":\"wait_idle 5\"}\n"
                    // The second request to the same address is answered first: ids pair them.
                    "{\"frame\":2,\"ev\":\"http_done\",\"id\":2,\"url\":\"http://h/a.php\",\"status\":500,\"size\":5,\"body\":\"\",\"ms\":30}\n"
                    "{\"frame\":4,\"ev\":\"http_done\",\"id\":1,\"url\":\"http://h/a.php\",\"status\":200,\"size\":17,\"body\":\"{\\\"version\\\":\\\"1.0\\\"}\",\"ms\":61}\n"
                    "{\"frame\":4,\"ev\":\"screen\",\"name\":\"MainMenu\"}\n"
                    "{\"frame\":5,\"ev\":\"bridge_out\",\"receiver\":\"ModuleAds\",\"method\":\"showInterstitialAd\",\"params\":{\"placement\":\"OnEnter\"}}\n"
                    "{\"frame\":6,\"ev\":\"bridge_in\",\"method\":\"setAdsCacheStatus\",\"params\":{\"AdMob\":true}}\n"
                    "{\"frame\":6,\"ev\":\"java_call\",\"class\":\"com/x/ModuleAds\",\"method\":\"initialize\",\"static\":false}\n"
                    "{\"frame\":7,\"ev\":\"print\",\"text\":\"Buffer error <here>\"}\n"
                    "{\"frame\":7,\"ev\":\"log\",\"text\":\"picture: a.png not found\"}\n"
                    "{\"frame\":300,\"ev\":\"step_done\",\"line\":1,\"ok\":false,\"ms\":812}\n"
                    "{\"frame\":300,\"ev\":\"screenshot\",\"path\":\"" + dir.file("end.png") + "\",\"screen\":\"MainMenu\",\"cause\":\"flow_end\"}\n"
                    "{\"frame\":300,\"ev\":\"flow_end\",\"status\":\"failed\",\"line\":1,\"reason\":\"idle network did not happen within 5 simulated seconds\"}\n");
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), dir.path() });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = test::readFile(dir.file("index.html"));
    // Each string is searched for separately, so the order of sections is not checked; only rows
    // joined by a line break within one string must follow each other directly. Quotes and angle
    // brackets from the trace must appear escaped, as in &lt;here&gt;. The JSON answer is shown
    // indented, but its size stays that of the received text: {"version":"1.0"} is 17 bytes.
    for (const std::string& row : {
             // The failing step: marked, with FLOW:LINE, its reason, frames, times and the picture taken at the end.
             std::string("<tr id=\"step-1\" class=\"step failed\" data-line=\"1\"><td>flows/x.flow:1</td><td><code>wait_idle 5</code></td>"
                         "<td>failed: idle network did not happen within 5 simulated seconds</td><td>0 &rarr; 300</td>"
                         "<td>0.00 s &rarr; 5.00 s</td><td>812 ms</td><td><figure data-file=\"end.png\">"),
             std::string("<div class=\"failure\"><a href=\"#step-1\">flows/x.flow:1</a>: idle network did not happen within 5 simulated seconds</div>"),
             // Requests paired by id, each with status, frames, duration and size; a JSON answer folded.
             std::string("<tr class=\"request\" data-id=\"1\"><td>POST</td><td>http://h/a.php</td><td>status 200</td><td>0 &rarr; 4</td>"
                         "<td>0.07 s virtual, 61 ms wall</td><td>17 B</td><td><code>x=1</code></td><td><details><summary>JSON (17 bytes)</summary>"
                         "<pre>{\n  &quot;version&quot;: &quot;1.0&quot;\n}</pre></details>"),
             std::string("<tr class=\"request bad\" data-id=\"2\"><td>POST</td><td>http://h/a.php</td><td>status 500</td><td>0 &rarr; 2</td>"),
             std::string("<tr class=\"request bad\" data-id=\"3\"><td>POST</td><td>http://h/never.php</td><td>no answer</td><td>0</td><td></td>"),
             // Messages and calls in order with their parameters; the log with its filter.
             std::string("<tr><td>5</td><td>to Java</td><td>ModuleAds: showInterstitialAd</td><td><code>{&quot;placement&quot;:&quot;OnEnter&quot;}</code></td></tr>\n"
                         "<tr><td>6</td><td>from Java</td><td>setAdsCacheStatus</td><td><code>{&quot;AdMob&quot;:true}</code></td></tr>\n"
                         "<tr><td>6</td><td>Java call</td><td>com/x/ModuleAds.initialize</td>"),
             std::string("<tr class=\"line\"><td>7</td><td>print</td><td><code>Buffer error &lt;here&gt;</code></td></tr>\n"
                         "<tr class=\"line\"><td>7</td><td>log</td><td><code>picture: a.png not found</code></td></tr>"),
             std::string("<input id=\"log-filter\""),
             // The screen's facts: its name, frame and what was stored by then.
             std::string("<b>1. MainMenu</b><br>frame 4 (0.07 s)"),
             std::string("<summary>stored preferences (1)</summary><table><tr><td>isDownloadsuccess</td><td>true</td></tr></table>"),
         })
        EXPECT_NE(html.find(row), std::string::npos) << row << "\n" << html;
}

// Each case writes a trace with one screen and one kind of ending, then compares the printed
// result with the look of the page.
TEST(ReportTest, TheResultComesFromTheRunsEndAndAFailedRunLooksFailedAtFirstGlance)
{
    struct Case {
        const char* flowEnd; // the trace's last line, "" for none
        // Compared with the start of the program's output. A closing line break also fixes where
        // the line ends; the last case has none, so more text may follow it there.
        const char* result;
        // Whether the page shows the failed look. An app that ended itself counts as passed, while
        // a trace without an end counts as failed, since nothing shows that the run got through.
        bool failed;
    };
    const Case cases[] = {
        { R"({"frame":9,"ev":"flow_end","status":"completed","line":4,"reason":""})", "Result: completed\n", false },
        { R"({"frame":9,"ev":"flow_end","status":"app_ended","line":5,"reason":"line 5 (back) and the rest were skipped"})",
          "Result: the app ended itself (line 5 (back) and the rest were skipped)\n", false },
        { R"({"frame":9,"ev":"flow_end","status":"failed","line":3,"reason":"no visible node named 'x'"})",
          "Result: failed at line 3: no visible node named 'x'\n", true },
        { R"({"frame":9,"ev":"flow_end","status":"timeout","line":2,"reason":"the time bound of 5 s ran out"})",
          "Result: timed out at line 2: the time bound of 5 s ran out\n", true },
        { "", "Result: unknown: the trace has no end", true },
    };
    for (const auto& row : cases) {
        test::TempDir dir;
        // For the case without an end this leaves an empty second line, which must not count as an
        // event or an error.
        test::writeFile(dir.file("trace.jsonl"), std::string("{\"frame\":1,\"ev\":\"screen\",\"name\":\"Progressbar\"}\n") + row.flowEnd + "\n");
        auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), dir.path() });
        // The exit code tells whether the report could be made, not how the run went, so it is 0
        // for the failed cases too.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Searching backwards from position 0 can match only at the very start, so the result has
        // to be the first thing printed.
        EXPECT_EQ(run.out.rfind(row.result, 0), 0u) << run.out;
        const std::string html = test::readFile(dir.file("index.html"));
        // The banner is the page's first element, red and titled FAILED for a failed run.
        EXPECT_EQ(html.find("<title>FAILED: ") != std::string::npos, row.failed) << row.result;
        // Comparing two truth values checks both directions: the mark must be there for a failed
        // run and must be missing for a passed one.
        EXPECT_EQ(html.find("<div class=\"result failed\">FAILED: ") != std::string::npos, row.failed) << row.result;
        EXPECT_EQ(html.find("<div class=\"result passed\">") != std::string::npos, !row.failed) << row.result;
    }
}

// Both obstacles are made from the file layout and not from permissions, so they hold for
// whichever user runs the tests.
TEST(ReportTest, APageThatCannotBeWrittenSaysWhyAndExitsOne)
{
    test::TempDir dir;
    test::writeFile(dir.file("trace.jsonl"), "{\"frame\":1,\"ev\":\"quit\"}\n");
    // A folder already named index.html stands where the page should go, so the page cannot be
    // opened for writing.
    std::filesystem::create_directories(dir.file("taken/index.html"));
    // A plain file cannot contain a folder, so a-file/report cannot be created.
    test::writeFile(dir.file("a-file"), "");
    // A missing folder is made; one inside a file cannot be.
    for (const std::string& folder : { dir.file("a-file/report"), dir.file("taken") }) {
        auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), folder });
        EXPECT_EQ(run.exitCode, 1) << folder;
        // The message has to name the full path of the page. The cause after the last colon is
        // left open, because it differs between the two cases.
        EXPECT_NE(run.err.find("raro-report: cannot write " + folder + "/index.html: "), std::string::npos) << run.err;
    }
}

// Only a non-zero exit code and some error text are required; the wording is not fixed here.
TEST(ReportTest, AMissingTraceIsAnError)
{
    test::TempDir dir;
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("none.jsonl"), dir.path() });
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.err.empty());
}


// Given a folder in place of a trace file, the program writes one page per .jsonl file and an
// index that links them. One run completes and one fails, so both kinds of index row are covered.
TEST(ReportTest, AFolderOfTracesGetsAPagePerRunAndAnIndex)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("traces"));
    std::filesystem::create_directories(dir.file("out"));
    test::writeFile(dir.file("traces/a.jsonl"), "{\"frame\":0,\"ev\":\"run_start\",\"flow\":\"/f/onboarding.flow\",\"started\":\"2027-01-02T10:00:00Z\"}\n"
                                                "{\"frame\":9,\"ev\":\"flow_end\",\"status\":\"completed\",\"line\":4,\"reason\":\"\"}\n");
    test::writeFile(dir.file("traces/b.jsonl"), "{\"frame\":0,\"ev\":\"run_start\",\"flow\":\"/f/menu.flow\",\"started\":\"2027-01-02T10:05:00Z\"}\n"
                                                "{\"frame\":9,\"ev\":\"flow_end\",\"status\":\"failed\",\"line\":2,\"reason\":\"no visible node named 'x'\"}\n");
    // Lies among the traces to show that files with another ending are passed over; no notes.html
    // may appear.
    test::writeFile(dir.file("traces/notes.txt"), "not a trace");
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("traces"), dir.file("out") });
    // One failed run among the traces does not change the exit code.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The page is named after the trace file, a.jsonl giving a.html, while its heading comes from
    // the flow named inside the trace.
    EXPECT_NE(test::readFile(dir.file("out/a.html")).find("<h1>onboarding.flow</h1>"), std::string::npos);
    EXPECT_NE(test::readFile(dir.file("out/b.html")).find("<title>FAILED: menu.flow - Raro run</title>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/notes.html")));
    const std::string index = test::readFile(dir.file("out/index.html"));
    // The index repeats each run's result in words and links by page name. Its banner counts
    // failed runs, so one failure out of two turns it to "1 failed".
    for (const char* row : { "<tr class=\"run\"><td><a href=\"a.html\">onboarding.flow</a></td><td>2027-01-02T10:00:00Z</td><td>completed</td>",
                             "<tr class=\"run bad\"><td><a href=\"b.html\">menu.flow</a></td><td>2027-01-02T10:05:00Z</td>"
                             "<td>failed at line 2: no visible node named 'x'</td>",
                             "<div class=\"result failed\">1 failed</div>" })
        EXPECT_NE(index.find(row), std::string::npos) << row << "\n" << index;
}

}
