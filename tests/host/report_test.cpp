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
                    "{\"frame\":11,\"ev\":\"quit\"}\n");
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("trace.jsonl"), dir.file("shots") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : { "1. Progressbar", "after: launch", "2. Gnder", "after: tap <Male>", "frame 5: download of data.zip finished",
                              "frame 6: download of moreapps.zip failed: 404", "frame 10: stored Gender = Male", "frame 11: the app ended" })
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    const std::string html = test::readFile(dir.file("shots/index.html"));
    EXPECT_NE(html.find("<img src=\"002-Gnder.png\""), std::string::npos) << html;
    EXPECT_NE(html.find("after: tap &lt;Male&gt;"), std::string::npos) << html;
}

TEST(ReportTest, AMissingTraceIsAnError)
{
    test::TempDir dir;
    auto run = test::runProcess({ RARO_REPORT_PATH, dir.file("none.jsonl"), dir.path() });
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.err.empty());
}

}
