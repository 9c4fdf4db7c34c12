#include "engine/scene/texture.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace raro;

namespace {

const std::string kPack = std::string(RARO_DEMO_DIR) + "/HD/pack";

TEST(PicturesTest, ScreenshotsArePicturesOfTheFrameSizeAndOnePerScreenChange)
{
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 10\nscreenshot " + dir.file("now.png") + "\ntap btnStart\n"
                                          "wait_screen Gnder 2\nframes 1\n");
    auto run = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w"), "--install-pack", kPack, "--frame", "480x800",
                                  "--flow", dir.file("flow.txt"), "--screenshots", dir.file("shots") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    RefPtr<Texture> now = Texture::loadFromFile(dir.file("now.png")).valueOr(nullptr);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->getPixelsWide(), 480);
    EXPECT_EQ(now->getPixelsHigh(), 800);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("shots")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "001-Progressbar.png", "002-GetstartedScence.png", "003-Gnder.png" }));
}

// The drawing libraries (SDL2 and its font part SDL2_ttf) are opened when the first thing is
// drawn: a headless run that draws nothing never loads them (nor the display and sound libraries
// they pull in), one that takes screenshots does. SDL2_image and its codec libraries wait for a
// picture other than a plain RGB or RGBA PNG, which these screens do not have. The loader's own
// report of the files it opens tells which.
TEST(PicturesTest, OnlyARunThatDrawsLoadsTheDrawingLibraries)
{
    struct Case {
        const char* what;
        bool screenshots;
    };
    for (const Case& c : { Case { "headless, nothing drawn", false }, Case { "screenshots taken", true } }) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 10\n");
        std::vector<std::string> arguments { "/usr/bin/env", "LD_DEBUG=files", "RARO_DECODE_PICTURES_EAGERLY=", RARO_SIM_PATH,
                                             "--writable", dir.file("w"), "--install-pack", kPack, "--frame", "480x800",
                                             "--flow", dir.file("flow.txt") };
        if (c.screenshots)
            arguments.insert(arguments.end(), { "--screenshots", dir.file("shots") });
        auto run = test::runProcess(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_NE(run.err.find("file=libcurl"), std::string::npos) << "the loader reported no files";
        for (const char* library : { "file=libSDL2-2.0", "file=libSDL2_ttf", "file=libX11", "file=libpulse" })
            EXPECT_EQ(run.err.find(library) != std::string::npos, c.screenshots) << library;
        EXPECT_EQ(run.err.find("file=libSDL2_image"), std::string::npos);
        EXPECT_EQ(std::filesystem::exists(dir.file("shots/002-GetstartedScence.png")), c.screenshots);
    }
}

// Without SDL2 a run still works where it draws nothing; a screenshot then fails the run with
// one log line saying why, and nothing crashes.
TEST(PicturesTest, WithoutTheDrawingLibraryOnlyDrawingFails)
{
    test::TempDir dir;
    // A library of SDL2's name that is no library: the loader finds it first and refuses it.
    test::writeFile(dir.file("lib/libSDL2-2.0.so.0"), "not a library");
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 10\n");
    const std::vector<std::string> base { "/usr/bin/env", "LD_LIBRARY_PATH=" + dir.file("lib"), RARO_SIM_PATH, "--install-pack", kPack,
                                          "--frame", "480x800", "--flow", dir.file("flow.txt") };
    std::vector<std::string> headless = base, drawing = base;
    headless.insert(headless.end(), { "--writable", dir.file("w1"), "--trace", dir.file("headless.jsonl") });
    drawing.insert(drawing.end(), { "--writable", dir.file("w2"), "--trace", dir.file("drawing.jsonl"), "--screenshots", dir.file("shots") });

    auto quiet = test::runProcess(headless);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(test::readFile(dir.file("headless.jsonl")).find("libSDL2-2.0.so.0 cannot be loaded"), std::string::npos);

    auto drawn = test::runProcess(drawing);
    EXPECT_EQ(drawn.exitCode, 1) << drawn.err;
    EXPECT_NE(drawn.err.find("cannot write the screenshot"), std::string::npos) << drawn.err;
    std::string trace = test::readFile(dir.file("drawing.jsonl"));
    std::size_t first = trace.find("drawing: libSDL2-2.0.so.0 cannot be loaded");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_EQ(trace.find("drawing: libSDL2-2.0.so.0 cannot be loaded", first + 1), std::string::npos) << "logged once";
    EXPECT_FALSE(std::filesystem::exists(dir.file("shots/001-Progressbar.png")));
}

TEST(PicturesTest, AWindowRunUnderXvfbTakesAScreenshotAndEndsCleanly)
{
    if (!std::filesystem::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb); scripts/setup.sh installs it";
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 10\nscreenshot " + dir.file("window.png")
                                              + "\nshow MainMenu\nframes 5\nback\nback\n");
    // SDL's display backends (D-Bus, the X client libraries) keep small buffers until the process
    // ends; leak checking stays off for this one child, the rest of its sanitizer checks stay on.
    auto run = test::runProcess({ "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:halt_on_error=1",
                                  "/usr/bin/xvfb-run", "-a", RARO_SIM_PATH, "--window", "--writable", dir.file("w"),
                                  "--install-pack", kPack, "--flow", dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") },
                                120);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("window.png")));
    std::string trace = test::readFile(dir.file("trace.jsonl"));
    EXPECT_NE(trace.find("\"ev\":\"quit\""), std::string::npos);
}

TEST(PicturesTest, AWindowWithoutADisplayIsABadOption)
{
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"), "frames 1\n");
    // No display server; and drivers that draw only into memory, which SDL falls back to.
    for (const char* driver : { "SDL_VIDEODRIVER=x11", "SDL_VIDEODRIVER=offscreen", "SDL_VIDEODRIVER=dummy", "RARO_NO_DRIVER_CHOSEN=1" }) {
        auto run = test::runProcess({ "/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", driver, RARO_SIM_PATH,
                                      "--window", "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--trace", dir.file("t.jsonl") },
                                    30);
        EXPECT_EQ(run.exitCode, 2) << driver << run.err;
        EXPECT_NE(run.err.find("--window: no display"), std::string::npos) << driver << run.err;
        EXPECT_NE(test::readFile(dir.file("t.jsonl")).find("\"status\":\"failed\""), std::string::npos) << driver;
    }
}

}
