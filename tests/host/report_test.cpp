#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace raro;

namespace {

TEST(ReportTest, TheAccountNamesScreensStepsDownloadsAndAnswersAndSkipsLinesItCannotRead)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("shots"));
    test::writeFile(dir.file("shots/001-Progressbar.png"), "");
    test::writeFile(dir.file("shots/002-Gnder.png"), "");
    test::writeFile(dir.file("trace.jsonl"),
                    "{\"frame\":0,\"ev\":\"screen\",\"name\":\"Progressbar\"}\n"
                    "{\"frame\":0,\"ev\":\"download\",\"url\":\"http://h/p/data.zip\",\"path\":\"/w/data.zip\"}\n"
                    "{\"frame\":3,\"ev\":\"download\",\"url\":\"http://h/m/data.zip?x=1\",\"path\":\"/w/moreapps.zip\"}\n"
                    "not json at all\n"
                    "{\"ev\":\"screen\"}\n"
                    "[1,2]\n"
                    "{\"frame\":5,\"ev\":\"download_done\",\"url\":\"http://h/p/data.zip\",\"ok\":true,\"error\":\"\"}\n"
                    "{\"frame\":6,\"ev\":\"download_done\",\"url\":\"http://h/m/data.zip?x=1\",\"ok\":false,\"error\":\"404\"}\n"
                    "{\"frame\":9,\"ev\":\"step\",\"command\":\"tap <Male>\"}\n"
                    "{\"frame\":9,\"ev\":\"screen\",\"name\":\"Gnder\"}\n"
                    "{\"frame\":10,\"ev\":\"pref\",\"key\":\"Gender\",\"value\":\"Male\"}\n"
                    "{\"frame\":11,\"ev\":\"quit\"}\n"
                    "{\"frame\":11,\"ev\":\"flow_end\",\"status\":\"completed\",\"line\":1,\"reason\":\"\"}\n");
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), dir.file("shots") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : { "Result: completed\n", "1. Progressbar", "after: launch", "2. Gnder", "after: tap <Male>", "frame 5: download of data.zip finished",
                              "frame 6: download of moreapps.zip failed: 404", "frame 10: stored Gender = Male", "frame 11: the app ended" })
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    const std::string html = test::readFile(dir.file("shots/index.html"));
    // Each picture is a link to itself, so it opens at full size.
    EXPECT_NE(html.find("<a href=\"002-Gnder.png\" title=\"open at full size\"><img src=\"002-Gnder.png\""), std::string::npos) << html;
    EXPECT_NE(html.find("after: tap &lt;Male&gt;"), std::string::npos) << html;
    EXPECT_EQ(html.find("FAILED"), std::string::npos);
    // The downloads with their files and outcomes; the failed one is marked.
    EXPECT_NE(html.find("<tr><td>0</td><td>data.zip</td><td>http://h/p/data.zip</td><td>finished</td></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr class=\"bad\"><td>3</td><td>moreapps.zip</td><td>http://h/m/data.zip?x=1</td><td>failed: 404</td></tr>"),
              std::string::npos)
        << html;
}

TEST(ReportTest, ThePageListsStepsAndRequestsWithTheirOutcomes)
{
    test::TempDir dir;
    test::writeFile(dir.file("trace.jsonl"),
                    "{\"frame\":0,\"ev\":\"http\",\"method\":\"POST\",\"url\":\"http://h/a.php\",\"body\":\"x=1\"}\n"
                    "{\"frame\":0,\"ev\":\"http\",\"method\":\"POST\",\"url\":\"http://h/a.php\",\"body\":\"x=2\"}\n"
                    "{\"frame\":0,\"ev\":\"http\",\"method\":\"POST\",\"url\":\"http://h/never.php\",\"body\":\"\"}\n"
                    "{\"frame\":0,\"ev\":\"step\",\"line\":1,\"command\":\"wait_idle 5\"}\n"
                    "{\"frame\":2,\"ev\":\"http_done\",\"url\":\"http://h/a.php\",\"status\":200}\n"
                    "{\"frame\":4,\"ev\":\"http_done\",\"url\":\"http://h/a.php\",\"status\":500}\n"
                    "{\"frame\":300,\"ev\":\"flow_end\",\"status\":\"failed\",\"line\":1,\"reason\":\"idle network did not happen within 5 simulated seconds\"}\n");
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), dir.path() });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = test::readFile(dir.file("index.html"));
    for (const char* row : { "<tr><td>0</td><td>POST</td><td>http://h/a.php</td><td>status 200</td></tr>",
                             "<tr class=\"bad\"><td>0</td><td>POST</td><td>http://h/a.php</td><td>status 500</td></tr>",
                             "<tr class=\"bad\"><td>0</td><td>POST</td><td>http://h/never.php</td><td>no answer</td></tr>",
                             "<tr class=\"bad\"><td>1</td><td>0</td><td>wait_idle 5</td><td>failed: idle network did not happen within 5 simulated seconds</td></tr>" })
        EXPECT_NE(html.find(row), std::string::npos) << row << "\n" << html;
}

TEST(ReportTest, TheResultComesFromTheRunsEndAndAFailedRunLooksFailedAtFirstGlance)
{
    struct Case {
        const char* flowEnd; // the trace's last line, "" for none
        const char* result;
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
        test::writeFile(dir.file("trace.jsonl"), std::string("{\"frame\":1,\"ev\":\"screen\",\"name\":\"Progressbar\"}\n") + row.flowEnd + "\n");
        auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), dir.path() });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind(row.result, 0), 0u) << run.out;
        const std::string html = test::readFile(dir.file("index.html"));
        // The banner is the page's first element, red and titled FAILED for a failed run.
        EXPECT_EQ(html.find("<title>FAILED: ") != std::string::npos, row.failed) << row.result;
        EXPECT_EQ(html.find("<div class=\"result failed\">FAILED: ") != std::string::npos, row.failed) << row.result;
        EXPECT_EQ(html.find("<div class=\"result passed\">") != std::string::npos, !row.failed) << row.result;
    }
}

TEST(ReportTest, APageThatCannotBeWrittenSaysWhyAndExitsOne)
{
    test::TempDir dir;
    test::writeFile(dir.file("trace.jsonl"), "{\"frame\":1,\"ev\":\"quit\"}\n");
    std::filesystem::create_directories(dir.file("taken/index.html"));
    test::writeFile(dir.file("a-file"), "");
    // A missing folder is made; one inside a file cannot be.
    for (const std::string& folder : { dir.file("a-file/report"), dir.file("taken") }) {
        auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), folder });
        EXPECT_EQ(run.exitCode, 1) << folder;
        EXPECT_NE(run.err.find("raro-report: cannot write " + folder + "/index.html: "), std::string::npos) << run.err;
    }
}

TEST(ReportTest, AMissingTraceIsAnError)
{
    test::TempDir dir;
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("none.jsonl"), dir.path() });
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.err.empty());
}

}
