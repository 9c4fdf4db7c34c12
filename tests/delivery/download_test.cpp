// The downloader and the answers of the HTTP client against servers on loopback: the temporary
// file and what may stand in its place, one writer per file, bounded answers and downloads, and
// resumption.
#include "engine/scene/scene_runner.h"
#include "engine/services/http_client.h"
#include "engine/services/key_value_store.h"
#include "src/ads/ads_handler.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/server_contract.h"
#include "src/delivery/update_version.h"
#include "src/screens/main_menu.h"
#include "tests/support/content_world.h"
#include "tests/support/scripted_server.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
using namespace raro::app;
namespace fs = std::filesystem;

namespace {

// The demo server answers this request path from HD/data.zip under its own folder. The tests also
// pass the same string to setFault, so a fault set here strikes the pack's download and leaves the
// other routes alone.
const char* const kPackPath = "/vantorweb/Raro/new/ANDROID/HD/data.zip";

// A bare HTTP server on loopback for answers the demo server does not give (no ranges, no length,
// no end).
class LoopbackServer {
public:
    // Takes a callback that registers the routes, because they have to be in place before the
    // listening thread starts. The flag handed to it lets an endless body end: a content provider
    // returns false once the flag is set.
    explicit LoopbackServer(const std::function<void(httplib::Server&, const std::atomic<bool>& stopping)>& routes)
    {
        routes(m_server, m_stopping);
        m_server.set_keep_alive_max_count(1); // nothing lingers when it stops
        // Binding here, before the thread exists, picks a free port at once, so url() is right as
        // soon as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits for the listener up to 500 times 2 ms, about a second. Stopping a server that has
        // not begun to run could miss it and leave the join in the destructor waiting.
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LoopbackServer()
    {
        // The order matters. The flag goes up first so that a provider still sending lets its
        // handler return; then the listener is stopped, and the join waits for both. Without the
        // flag an endless route would keep the join waiting.
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    // Atomic because the destructor sets it on the test's thread while the providers read it on
    // the server's threads. They hold a reference, which stays valid because the thread is joined
    // before the members go.
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
    int m_port { 0 };
};

// The same size and seed give the same bytes on each run, so a failure can be repeated. Random
// content also makes a lost, doubled or shifted piece show when a file is compared with its
// source.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// What became of one download. done turns true on either ending and ok on success alone, so done
// without ok is a failure and neither means that no callback has come.
struct Outcome {
    HttpClient::TransferId id { 0 };
    bool done { false };
    bool ok { false };
    std::string error;
    int progressCalls { 0 };
};

// Gives each test a demo server with a 3 MiB pack, a folder "w" to download into and the shared
// HTTP client with short timeouts. A test starts transfers, then steps frames until the callbacks
// have run. The client outlives the test, so the destructor has to clear its transfers and restore
// its timeouts.
class DownloadTest : public ::testing::Test {
protected:
    // The pack is 3 << 20 = 3,145,728 bytes. The server is built on the "served" folder before
    // that folder has been filled, so the file must be written before start().
    DownloadTest() : pack(randomBytes(3 << 20, 7)), server(dir.path() + "served")
    {
        fs::create_directories(dir.file("served/HD"));
        test::writeFile(dir.file("served/HD/data.zip"), pack);
        fs::create_directories(dir.file("w"));
        EXPECT_TRUE(server.start(0));
        HttpClient::shared().setFrameWait(15);
        // Two seconds to connect and two of stalling, so that a transfer that hangs for good fails
        // within the frames that runUntil allows.
        HttpClient::shared().setTimeouts(2, 2);
    }
    ~DownloadTest() override
    {
        // Cancelling comes first: it ends transfers without their callbacks, some of which refer
        // to locals of a test body that has already returned, and it stops writes into the folder
        // that is about to go.
        HttpClient::shared().cancelAll();
        HttpClient::shared().setTimeouts(HttpClient::kConnectSeconds, HttpClient::kStallSeconds);
        server.stop();
    }

    std::string packUrl() const { return server.baseUrl() + kPackPath; }
    std::string target() const { return dir.file("w/data.zip"); }

    // Starts a download whose outcome lands in the returned record.
    std::shared_ptr<Outcome> start(const std::string& url, const std::string& path)
    {
        // The callbacks share ownership of the record, so it stays valid for a late callback even
        // when the test has dropped its own pointer.
        auto outcome = std::make_shared<Outcome>();
        HttpClient::DownloadCallbacks callbacks;
        callbacks.onProgress = [outcome](long long, long long, long long) { ++outcome->progressCalls; };
        callbacks.onSuccess = [outcome] { outcome->done = outcome->ok = true; };
        callbacks.onError = [outcome](int, int, const std::string& text) {
            outcome->done = true;
            outcome->error = text;
        };
        // No frame is stepped here, so a test can look at the client, start a rival download or
        // cancel before a callback has had its chance to run.
        outcome->id = HttpClient::shared().download(url, path, callbacks);
        return outcome;
    }

    // Checks the condition before each frame and once more after the last, so a condition that
    // already holds costs no frame. The bound counts frames and not seconds; when they run out the
    // result is false and the caller has to assert on it.
    static bool runUntil(const std::function<bool()>& condition, int frames = 2000)
    {
        for (int i = 0; i < frames && !condition(); ++i)
            SceneRunner::shared().stepFrame(1.0f / 60);
        return condition();
    }

    // Runs one download to its end and returns a copy of the record. Running out of frames is a
    // non-fatal failure: the copy then has done and ok false and an empty error, and the test goes
    // on.
    Outcome fetch(const std::string& url, const std::string& path)
    {
        auto outcome = start(url, path);
        EXPECT_TRUE(runUntil([&] { return outcome->done; }));
        return *outcome;
    }

    // Declared before the server because the server's constructor argument reads its path. Members
    // are destroyed in reverse, so the folder also outlives the server that reads from it.
    test::TempDir dir;
    // Holds what the served file contains now. A test that rewrites the served file has to change
    // this too, since the comparisons are made against it.
    std::string pack;
    devserver::DemoServer server;
};

TEST_F(DownloadTest, WhateverStandsAtTheTemporaryFileIsNeverFollowed)
{
    // plant puts something at the temporary path before the download. outside names a file beyond
    // the download folder that has to come through unchanged; the rows derive further names from
    // it, ".d" for a folder and ".new" for a file that does not exist.
    struct Case {
        const char* name;
        std::function<void(const std::string& part, const std::string& outside)> plant;
        bool succeeds;
    };
    // The links are expected to be replaced and the download to succeed. The folder is the one
    // refusal: "keep" inside it makes it non-empty, so a plain remove cannot clear it, and the
    // test checks that nothing removed it recursively.
    const Case cases[] = {
        { "a link to a file outside", [](const std::string& part, const std::string& outside) { fs::create_symlink(outside, part); }, true },
        { "a link to a folder outside",
          [](const std::string& part, const std::string& outside) {
              fs::create_directories(outside + ".d");
              fs::create_symlink(outside + ".d", part);
          },
          true },
        { "a dangling link", [](const std::string& part, const std::string& outside) { fs::create_symlink(outside + ".new", part); }, true },
        { "a hard link to a file outside", [](const std::string& part, const std::string& outside) { fs::create_hard_link(outside, part); }, true },
        { "a link at the validator beside a partial file",
          [](const std::string& part, const std::string& outside) {
              // The partial file is ordinary here and the link stands in for its validator, so
              // this row covers the second file that the downloader reads and writes beside the
              // part.
              test::writeFile(part, "partial");
              fs::create_symlink(outside, part + ".validator");
          },
          true },
        { "a folder", [](const std::string& part, const std::string&) { fs::create_directories(part + "/keep"); }, false },
    };
    for (const Case& row : cases) {
        // The row's index comes from its address within the array, which gives outside-0,
        // outside-1 and so on. A file of its own keeps one row's damage from showing up in
        // another.
        const std::string outside = dir.file("outside-" + std::to_string(&row - cases));
        test::writeFile(outside, "not the app's");
        const std::string part = target() + ".part";
        row.plant(part, outside);
        Outcome outcome = fetch(packUrl(), target());
        EXPECT_EQ(outcome.ok, row.succeeds) << row.name << ": " << outcome.error;
        EXPECT_EQ(test::readFile(outside), "not the app's") << row.name;
        // This name exists only if the dangling link was opened for writing, because creating a
        // file through such a link makes its missing target.
        EXPECT_FALSE(fs::exists(outside + ".new")) << row.name;
        if (fs::exists(outside + ".d")) {
            EXPECT_TRUE(fs::is_empty(outside + ".d")) << row.name;
        }
        if (row.succeeds) {
            EXPECT_FALSE(fs::is_symlink(target())) << row.name;
            EXPECT_TRUE(test::readFile(target()) == pack) << row.name;
            // symlink_status looks at the link itself. A plain exists(part) follows links and
            // would report false for a dangling one still standing there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(part))) << row.name;
        } else {
            EXPECT_TRUE(fs::exists(part + "/keep")) << row.name; // refused, not removed
            EXPECT_FALSE(fs::exists(target())) << row.name;
        }
        // Clears the path for the next row. Both calls accept a path that is absent, and on a link
        // they remove the link and not what it points to.
        fs::remove_all(part);
        fs::remove(part + ".validator");
        fs::remove(target());
    }
}

TEST_F(DownloadTest, ASecondDownloadToTheSamePathFailsAndTheFirstCompletes)
{
    // Keeps the first download unfinished for as long as the second one needs to be refused.
    server.setFault(kPackPath, devserver::Fault::Hang);
    auto first = start(packUrl(), target());
    auto second = start(packUrl(), target());
    // The path is marked as soon as start() returns, before a frame has run. That is what lets the
    // second call find it taken.
    EXPECT_TRUE(HttpClient::shared().isDownloading(target()));
    ASSERT_TRUE(runUntil([&] { return second->done; }));
    EXPECT_FALSE(second->ok);
    EXPECT_NE(second->error.find("another download"), std::string::npos) << second->error;
    // The refusal must not end or disturb the download that holds the path.
    EXPECT_FALSE(first->done);
    server.setFault(kPackPath, devserver::Fault::None);
    ASSERT_TRUE(runUntil([&] { return first->done; }));
    EXPECT_TRUE(first->ok) << first->error;
    EXPECT_TRUE(test::readFile(target()) == pack);
    EXPECT_FALSE(HttpClient::shared().isDownloading(target()));
}

TEST_F(DownloadTest, ACancelEndsTheDownloadAndItsInFlightMark)
{
    server.setFault(kPackPath, devserver::Fault::Hang);
    auto held = start(packUrl(), target());
    // Asserted before the cancel, since the mark's absence afterwards would prove nothing if it
    // had never been set.
    ASSERT_TRUE(HttpClient::shared().isDownloading(target()));
    HttpClient::shared().cancelAll();
    EXPECT_FALSE(HttpClient::shared().isDownloading(target()));
    EXPECT_FALSE(SceneRunner::shared().hasWorkInFlight());
    // One frame gives a callback that was already queued the chance to run, which the next line
    // shows did not happen.
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_FALSE(held->done); // ended without its callbacks
    server.setFault(kPackPath, devserver::Fault::None);
    // A mark left behind would make this download of the same path fail as a second writer.
    EXPECT_TRUE(fetch(packUrl(), target()).ok);
}

// Form answers are read up to the client's limit, whether the length is announced or not.
TEST_F(DownloadTest, AnAnswerLongerThanTheLimitFailsAndOneWithinItArrives)
{
    // Sends 64 KiB blocks for as long as the client reads. Chunked framing announces no length, so
    // the client has to count what arrives to notice the limit.
    LoopbackServer endless([](httplib::Server& routes, const std::atomic<bool>& stopping) {
        routes.Post("/endless", [&stopping](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [&stopping](std::size_t, httplib::DataSink& sink) {
                static const std::string block(64 << 10, 'x');
                return !stopping && sink.write(block.data(), block.size());
            });
        });
    });
    // Two existing form routes are borrowed to stand on either side of the boundary: one byte past
    // the limit has to fail, and the limit itself has to arrive whole.
    server.setAnswer(ServerPath::storeVersion, { 200, std::string(HttpClient::kMaxAnswerBytes + 1, '1') });
    server.setAnswer(ServerPath::moreAppsSwitch, { 200, std::string(HttpClient::kMaxAnswerBytes, '1') });
    struct Case {
        const char* name;
        std::string url;
        long status;
        std::size_t bytes;
    };
    for (const Case& row : { Case { "one byte over, announced", server.baseUrl() + ServerPath::storeVersion, 0, 0 },
                             Case { "endless, unannounced", endless.url("/endless"), 0, 0 },
                             Case { "exactly the limit", server.baseUrl() + ServerPath::moreAppsSwitch, 200, HttpClient::kMaxAnswerBytes } }) {
        bool done = false;
        // Starts at -1 because 0 is the status reported for a failed request, so an untouched
        // value cannot pass for one.
        long status = -1;
        std::size_t bytes = 0;
        // The callback writes to locals of this loop pass, so the pass has to wait for it before
        // it ends.
        HttpClient::shared().send("POST", row.url, "gameId=14", [&](HttpClient*, HttpResponse* response) {
            done = true;
            status = response->getResponseCode();
            bytes = response->getResponseData().size();
        });
        ASSERT_TRUE(runUntil([&] { return done; })) << row.name;
        EXPECT_EQ(status, row.status) << row.name;
        EXPECT_EQ(bytes, row.bytes) << row.name;
    }
}

TEST_F(DownloadTest, AnOversizedAnswerTakesTheHandlersFailureLine)
{
    test::WritableWorld world;
    KeyValueStore::destroyInstance();
    AppConfig::setServerBaseUrl(server.baseUrl());
    Utility::isAppInForeGround = true;
    // The body is well-formed JSON with a version in it, and the padding alone is as long as the
    // limit, so the whole is over it. A handler that was given this text could act on "9.0"; the
    // checks below show that it did not.
    server.setAnswer(ServerPath::levelUpdate, { 200, R"({"version":"9.0","pad":")" + std::string(HttpClient::kMaxAnswerBytes, ' ') + "\"}" });
    // Created before the check starts so that it catches the print event.
    test::EventRecorder events;
    UpdateVersion::getInstance()->checkLevelUpdateNeeded();
    // The handler offers this test no callback to wait for, so the wait is for the client to have
    // nothing left under way.
    ASSERT_TRUE(runUntil([] { return !SceneRunner::shared().hasWorkInFlight(); }));
    auto printed = events.named("print");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].fields.at("text").asString(), "LEVEL UPDATE Failed Response");
    EXPECT_TRUE(events.named("download").empty());
}

TEST_F(DownloadTest, ADownloadAnnouncedAboveTheCeilingFailsBeforeWritingAnything)
{
    LoopbackServer huge([](httplib::Server& routes, const std::atomic<bool>& stopping) {
        routes.Get("/huge.zip", [&stopping](const httplib::Request&, httplib::Response& response) {
            // Announces one byte more than the ceiling but makes its body from one 64 KiB block at
            // a time, so no such amount has to exist. The announced length lets the client refuse
            // on the head alone.
            response.set_content_provider(static_cast<std::size_t>(HttpClient::kMaxDownloadBytes) + 1, "application/zip",
                                          [&stopping](std::size_t, std::size_t, httplib::DataSink& sink) {
                                              static const std::string block(64 << 10, 'x');
                                              return !stopping && sink.write(block.data(), block.size());
                                          });
        });
    });
    test::EventRecorder events;
    Outcome outcome = fetch(huge.url("/huge.zip"), target());
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("larger than"), std::string::npos) << outcome.error;
    EXPECT_FALSE(fs::exists(target()));
    // The refusal has to come before the temporary file is created, not after a first write and a
    // clean-up.
    EXPECT_FALSE(fs::exists(target() + ".part"));
}

// A tmpfs of the size in a new folder, unmounted when the object ends; unavailable() says why there
// is none.
class SmallVolume {
public:
    SmallVolume(const std::string& folder, const std::string& size) : m_path(folder)
    {
        // Mounting takes privileges. Without them the object is still usable: it records the
        // reason, and the test skips itself instead of failing.
        if (geteuid() != 0) {
            m_unavailable = "needs root to mount a small tmpfs";
            return;
        }
        fs::create_directories(folder);
        m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        if (!m_mounted)
            m_unavailable = "cannot mount a tmpfs here";
    }
    // Unmounts only what was mounted here. A test's local goes before the fixture's members, so
    // the volume is off the folder before the temporary directory is destroyed.
    ~SmallVolume()
    {
        if (m_mounted)
            umount(m_path.c_str());
    }
    const std::string& unavailable() const { return m_unavailable; }
    const std::string& path() const { return m_path; }
    // Free bytes are the fragments open to unprivileged users times the fragment size: with
    // 4,096-byte fragments, 12,288 free ones make 50,331,648 bytes, or 48 MiB. Both are widened
    // before they are multiplied, and a failed call gives -1, which the callers' lower bounds
    // reject.
    long long freeBytes() const
    {
        struct statvfs space {};
        return statvfs(m_path.c_str(), &space) == 0 ? static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize) : -1;
    }

private:
    std::string m_path;
    std::string m_unavailable;
    bool m_mounted { false };
};

// An endless download on a small volume stops short of filling it.
TEST_F(DownloadTest, AnEndlessDownloadStopsAtTheFreeSpaceAndLeavesTheMargin)
{
    // Declared before the server, so at the end of the test the server stops first and the volume
    // is unmounted after that.
    SmallVolume small(dir.file("small"), "48m");
    if (!small.unavailable().empty())
        GTEST_SKIP() << small.unavailable();
    const std::string& volume = small.path();
    LoopbackServer endless([](httplib::Server& routes, const std::atomic<bool>& stopping) {
        routes.Get("/endless.zip", [&stopping](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/zip", [&stopping](std::size_t, httplib::DataSink& sink) {
                static const std::string block(256 << 10, 'x');
                return !stopping && sink.write(block.data(), block.size());
            });
        });
    });
    Outcome outcome = fetch(endless.url("/endless.zip"), volume + "/data.zip");
    // Read after the download has ended, so it measures what the failure left behind and not the
    // lowest point on the way.
    const long long freeBytes = small.freeBytes();
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("grew past"), std::string::npos) << outcome.error;
    // 40 MiB free of 48 leaves room for at most 8 MiB in use, which a large leftover part would
    // exceed.
    EXPECT_GE(freeBytes, 40LL << 20); // the partial file is gone
}

// On a volume with less free than the margin the download is refused with what is free and needed.
TEST_F(DownloadTest, ADownloadOnANearlyFullVolumeSaysWhatIsFreeAndWhatItNeeds)
{
    SmallVolume small(dir.file("small"), "8m");
    if (!small.unavailable().empty())
        GTEST_SKIP() << small.unavailable();
    // Measured before the download because the error text has to quote this very figure.
    const long long freeBytes = small.freeBytes();
    ASSERT_GE(freeBytes, 0);
    Outcome outcome = fetch(packUrl(), small.path() + "/data.zip");
    // The amount needed is the announced size plus the margin, so a pack of 3,145,728 bytes that
    // would fit by itself is still refused when the margin does not fit with it.
    const long long needed = static_cast<long long>(pack.size()) + HttpClient::kFreeSpaceMargin;
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("the download of " + std::to_string(pack.size()) + " bytes does not fit: its volume has "
                                 + std::to_string(freeBytes) + " bytes free and it needs " + std::to_string(needed)),
              std::string::npos)
        << outcome.error;
    // A minus sign would mean that a size in the message had gone below zero, for instance from
    // taking the margin away from a smaller free space.
    EXPECT_EQ(outcome.error.find('-'), std::string::npos) << outcome.error;
}

// A partial file that a dropped connection left: what the next download asks for and gets.
TEST_F(DownloadTest, ADroppedDownloadIsResumedAndRestartsWhenTheServersCopyChanged)
{
    struct Case {
        const char* name;
        bool changeTheFile;
        bool resumed;
    };
    for (const Case& row : { Case { "same copy", false, true }, Case { "changed copy", true, false } }) {
        server.setFault(kPackPath, devserver::Fault::Reset);
        Outcome dropped = fetch(packUrl(), target());
        ASSERT_FALSE(dropped.ok) << row.name;
        EXPECT_FALSE(fs::exists(target())) << row.name;
        // Fatal, because file_size on the next line throws when the file is missing.
        ASSERT_TRUE(fs::exists(target() + ".part")) << row.name;
        const std::size_t kept = fs::file_size(target() + ".part");
        EXPECT_GT(kept, 0u) << row.name;
        if (row.changeTheFile) {
            // The new copy differs in length and in content, so joining old bytes to new ones
            // could not pass the comparison below.
            pack = randomBytes(pack.size() + 100, 8);
            test::writeFile(dir.file("served/HD/data.zip"), pack);
            // Moves the time an hour ahead, so that a validator taken from the modification time
            // changes even though the two writes come within moments of each other.
            fs::last_write_time(dir.file("served/HD/data.zip"), fs::file_time_type::clock::now() + std::chrono::hours(1));
        }
        server.setFault(kPackPath, devserver::Fault::None);
        // The server's counter runs on across downloads, so one download's share is the difference
        // between two readings.
        const std::size_t before = server.bytesServed();
        Outcome resumed = fetch(packUrl(), target());
        ASSERT_TRUE(resumed.ok) << row.name << ": " << resumed.error;
        EXPECT_TRUE(test::readFile(target()) == pack) << row.name;
        // With 1,000,000 bytes kept and an overlap of 4,096, a resumption costs 3,145,728 -
        // 1,000,000 + 4,096 = 2,149,824 bytes. The changed copy costs its full size, as nothing
        // held counts towards it.
        const std::size_t sent = server.bytesServed() - before;
        // A resumption sends again the last bytes held, which are compared, and then the rest.
        EXPECT_EQ(sent, row.resumed ? pack.size() - kept + HttpClient::kResumeOverlapBytes : pack.size()) << row.name;
        EXPECT_FALSE(fs::exists(target() + ".part")) << row.name;
        EXPECT_FALSE(fs::exists(target() + ".part.validator")) << row.name;
        fs::remove(target());
    }
}

// A partial file with a validator from another time, against servers that cannot continue it: one
// without ranges, one that serves ranges but names no validator and ignores If-Range. Either way
// the file is fetched whole.
TEST_F(DownloadTest, AServerThatCannotContinueAFileGetsAskedForAllOfIt)
{
    const std::string body = randomBytes(1 << 20, 9);
    LoopbackServer plain([&](httplib::Server& routes, const std::atomic<bool>&) {
        routes.Get("/whole.zip", [&](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
            // The provider is called again with the offset reached so far. The first call sends
            // the whole body from offset 0; the next one finds the offset at the end and closes
            // the chunked answer with done().
            response.set_chunked_content_provider("application/zip", [&](std::size_t offset, httplib::DataSink& sink) {
                if (offset < body.size())
                    sink.write(body.data() + offset, body.size() - offset);
                else
                    sink.done();
                return true;
            });
        });
        // httplib answers Range requests for content set this way by itself, so a part of the file
        // can be had here, but there is no tag to prove that it belongs to the same file.
        routes.Get("/ranges.zip", [&](const httplib::Request&, httplib::Response& response) { response.set_content(body, "application/zip"); });
    });
    for (const char* path : { "/whole.zip", "/ranges.zip" }) {
        // The first 1,000 bytes are right and the last seven are not, so appending to this file
        // would produce one that differs from the body.
        test::writeFile(target() + ".part", body.substr(0, 1000) + "garbage");
        // The validator file holds the URL on its first line and the quoted tag on its second. The
        // URL matches this download, which leaves the old tag as the thing that has to be turned
        // down.
        test::writeFile(target() + ".part.validator", plain.url(path) + "\n\"old\"\n");
        Outcome outcome = fetch(plain.url(path), target());
        ASSERT_TRUE(outcome.ok) << path << ": " << outcome.error;
        EXPECT_TRUE(test::readFile(target()) == body) << path;
        // No validator came with it, so a download dropped now could not be continued.
        EXPECT_FALSE(fs::exists(target() + ".part.validator")) << path;
        fs::remove(target());
    }
}

TEST_F(DownloadTest, ACancelledDownloadStopsWritingCallsNothingAndIsResumedLikeADroppedOne)
{
    server.setFault(kPackPath, devserver::Fault::Trickle);
    auto cancelled = start(packUrl(), target());
    const std::string part = target() + ".part";
    // Waits until bytes are on disk, so the cancel strikes in the middle of writing. exists() is
    // asked first because file_size throws on a missing file.
    ASSERT_TRUE(runUntil([&] { return fs::exists(part) && fs::file_size(part) >= 8; }));
    HttpClient::shared().cancel(cancelled->id);
    // The id, the path's mark and the scene's pending work are cleared by the cancel itself,
    // before another frame is stepped.
    EXPECT_FALSE(HttpClient::shared().isUnderWay(cancelled->id));
    EXPECT_FALSE(HttpClient::shared().isDownloading(target()));
    EXPECT_FALSE(SceneRunner::shared().hasWorkInFlight());
    // Size and progress count are taken right after the cancel; ten passes of 30 ms, about 300 ms,
    // then give the server time to send more and the client time to write it if it were still
    // reading.
    const auto written = fs::file_size(part);
    const int progressCalls = cancelled->progressCalls;
    // Several of the server's trickle steps.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SceneRunner::shared().stepFrame(1.0f / 60);
    }
    EXPECT_EQ(fs::file_size(part), written);
    EXPECT_EQ(cancelled->progressCalls, progressCalls);
    EXPECT_FALSE(cancelled->done);
    EXPECT_FALSE(fs::exists(target()));
    // The part alone could not be continued: the validator beside it is what ties the bytes to a
    // URL and a version of the file.
    ASSERT_TRUE(fs::exists(part + ".validator"));

    // The next download of the path continues the kept bytes (fewer than the overlap, so it asks
    // for them all again and compares them; ADroppedDownloadIsResumed counts what a longer part saves).
    server.setFault(kPackPath, devserver::Fault::None);
    Outcome next = fetch(packUrl(), target());
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_TRUE(test::readFile(target()) == pack);
}

TEST_F(DownloadTest, ACancelledRequestOrRefusedDownloadNeverCallsBackAndTheOthersGoOn)
{
    server.setFault(kPackPath, devserver::Fault::Hang);
    auto first = start(packUrl(), target());
    // This one is refused for the taken path, but its error has not been delivered yet, since no
    // frame has run. The cancel below must swallow that error.
    auto refused = start(packUrl(), target());
    bool answered = false;
    const HttpClient::TransferId request = HttpClient::shared().send("POST", packUrl(), "", [&](HttpClient*, HttpResponse*) { answered = true; });
    // The refused download names the same path as the first. Cancelling it must not clear the
    // mark, which belongs to the first.
    HttpClient::shared().cancel(refused->id);
    HttpClient::shared().cancel(request);
    EXPECT_FALSE(HttpClient::shared().isUnderWay(request));
    EXPECT_TRUE(HttpClient::shared().isDownloading(target())); // the first one's mark stays
    server.setFault(kPackPath, devserver::Fault::None);
    ASSERT_TRUE(runUntil([&] { return first->done; }));
    EXPECT_TRUE(first->ok) << first->error;
    EXPECT_TRUE(test::readFile(target()) == pack);
    EXPECT_FALSE(refused->done);
    EXPECT_FALSE(answered);
    // Ids that name nothing under way, now or ever.
    for (HttpClient::TransferId gone : { first->id, request, HttpClient::TransferId { 0 } })
        HttpClient::shared().cancel(gone);
    // Cancelling a finished transfer, a cancelled one and id 0 changes nothing: no work appears,
    // and the file that the first download delivered stays.
    EXPECT_FALSE(SceneRunner::shared().hasWorkInFlight());
    EXPECT_TRUE(test::readFile(target()) == pack);
}

// Formats the time in UTC as HTTP headers write it: 0 gives "Thu, 01 Jan 1970 00:00:00 GMT", 29
// characters, well inside the buffer. The day and month names follow the C locale, so a program
// that changed the locale could get other names.
std::string httpDate(std::time_t seconds)
{
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// An answer head written by hand: the status line, the headers, and the end of the head.
std::string answerHead(const std::string& status, const std::vector<std::string>& headers)
{
    // No length is added here; each caller passes its own. That is how a test can announce a
    // length that its body does not have.
    std::string head = "HTTP/1.1 " + status + "\r\n";
    for (const auto& header : headers)
        head += header + "\r\n";
    // The second line break makes the empty line that ends the head, so a caller can append the
    // body directly.
    return head + "Connection: close\r\n\r\n";
}

// The Range headers of the requests that came since the first asked ones ("" for none), one a
// request; asked moves past them.
void expectRangesAsked(const test::ScriptedServer& server, std::size_t& asked, const std::vector<std::string>& ranges, const char* what)
{
    const auto requests = server.requests();
    // A fatal failure leaves this helper only, not the test that called it, and asked then stays
    // where it was. It also guards the indexing below when fewer requests came than expected.
    ASSERT_EQ(requests.size() - asked, ranges.size()) << what;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        EXPECT_EQ(test::ScriptedServer::header(requests[asked + i], "Range"), ranges[i]) << what << ", request " << i;
    // With one request in the first row and two in the second, asked goes from 0 to 1 to 3, so
    // each row looks at its own requests alone.
    asked = requests.size();
}

// A held part whose validator the server still names: the answer to its range must repeat the
// part's last bytes before the rest counts. Bytes that differ (the junk a broken answer left) fetch
// the file again from zero; a range whose length lies fails and leaves nothing to continue.
TEST_F(DownloadTest, AResumeComparesWhatItOverlapsAndStartsFromZeroWhenTheHeldBytesDiffer)
{
    const std::string body = randomBytes(100000, 11);
    const long long size = static_cast<long long>(body.size());
    // Switched by the test between rows and read by the server's handler, hence atomic.
    std::atomic<bool> lie { false };
    test::ScriptedServer scripted([&](const std::string& request, test::ScriptedServer::Connection& connection) {
        const std::string range = test::ScriptedServer::header(request, "Range");
        // A range is honoured when If-Range names the current tag. Any other request gets the
        // whole file, which is also how the client's second try from zero is served.
        if (range.rfind("bytes=", 0) != 0 || test::ScriptedServer::header(request, "If-Range") != "\"v1\"") {
            connection.send(answerHead("200 OK", { "ETag: \"v1\"", "Content-Length: " + std::to_string(size) }) + body);
            return;
        }
        // Skips the six characters of "bytes=" and reads up to the dash: "bytes=45906-" gives
        // 45906.
        const long long start = std::atoll(range.c_str() + 6);
        // For start 45906 the true length is 54,094. With the lie it is 54,104, while
        // Content-Range still covers 54,094 bytes, so the head contradicts itself.
        const long long length = size - start + (lie ? 10 : 0);
        connection.send(answerHead("206 Partial Content", { "ETag: \"v1\"", "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" + std::to_string(size),
                                                            "Content-Length: " + std::to_string(length) })
                        + body.substr(static_cast<std::size_t>(start)));
    });
    struct Case {
        const char* what;
        std::string held;
        bool lies;
        bool ok;
        std::vector<std::string> ranges; // asked for, one a request ("" for none)
    };
    // A part of 50,002 bytes is continued from 50,002 - 4,096 = 45,906. The junk row has that same
    // length, so its first request is the same; the repeated bytes then differ at the end and a
    // request without a range follows. Three held bytes are fewer than the overlap, so the range
    // starts at 0.
    const Case cases[] = {
        { "the server's bytes", body.substr(0, 50002), false, true, { "bytes=45906-" } },
        { "three bytes of junk at the end", body.substr(0, 49999) + "xyz", false, true, { "bytes=45906-", "" } },
        { "junk alone, fewer bytes than the overlap", "xyz", false, true, { "bytes=0-", "" } },
        { "a range whose length lies", body.substr(0, 50002), true, false, { "bytes=45906-" } },
    };
    std::size_t asked = 0;
    for (const auto& row : cases) {
        lie = row.lies;
        test::writeFile(target() + ".part", row.held);
        test::writeFile(target() + ".part.validator", scripted.url("/pack.zip") + "\n\"v1\"\n");
        Outcome outcome = fetch(scripted.url("/pack.zip"), target());
        EXPECT_EQ(outcome.ok, row.ok) << row.what << ": " << outcome.error;
        if (row.ok) {
            EXPECT_TRUE(test::readFile(target()) == body) << row.what;
        } else {
            EXPECT_NE(outcome.error.find("disagree"), std::string::npos) << row.what << ": " << outcome.error;
            // The lying answer leaves neither the part nor its validator, so the bytes held before
            // this download are given up too.
            EXPECT_FALSE(fs::exists(target() + ".part")) << row.what;
            EXPECT_FALSE(fs::exists(target() + ".part.validator")) << row.what;
        }
        expectRangesAsked(scripted, asked, row.ranges, row.what);
        fs::remove(target());
    }
}

// Answers that break off after 8,000 of their 20,000 bytes: what is kept for the next start. A
// dropped connection keeps its bytes when a strong validator names them; an answer whose framing
// broke keeps none, whatever it names.
TEST_F(DownloadTest, ABrokenAnswerOrOneWithoutAStrongValidatorLeavesNothingToContinue)
{
    const std::string body = randomBytes(20000, 12);
    const std::string start = body.substr(0, 8000);
    // Read once so that Date and Last-Modified are computed from the same second, which the row
    // for a date in the answer's own second depends on.
    const std::time_t now = std::time(nullptr);
    const std::string date = "Date: " + httpDate(now);
    const std::string hourOld = "Last-Modified: " + httpDate(now - 3600);
    const std::string sameSecond = "Last-Modified: " + httpDate(now);
    const std::string length = "Content-Length: 20000", chunked = "Transfer-Encoding: chunked";
    struct Case {
        const char* what;
        std::string answer;
        bool reset; // ends with a TCP reset rather than a close
        bool kept;
    };
    // 1f40 is 8,000 in hexadecimal, the exact size of the piece, so this first chunk is sound and
    // the fault lies in what follows it.
    const std::string chunkOfStart = "1f40\r\n" + start + "\r\n";
    // The lying chunk announces hexadecimal 2000, or 8,192 bytes, and brings 100 before the
    // closing bytes. The reset inside a chunk has announced 2710, or 10,000, and sent 8,000. Among
    // the tag rows, a date counts when the answer's Date is an hour later; with the same second,
    // or with no Date to compare it to, it does not.
    const Case cases[] = {
        { "a length, then a close", answerHead("200 OK", { "ETag: \"v1\"", length }) + start, false, true },
        { "a length, then a reset", answerHead("200 OK", { "ETag: \"v1\"", length }) + start, true, true },
        { "chunked, then a bad chunk size", answerHead("200 OK", { "ETag: \"v1\"", chunked }) + chunkOfStart + "zz\r\n", false, false },
        { "chunked, a chunk whose length lies", answerHead("200 OK", { "ETag: \"v1\"", chunked }) + chunkOfStart + "2000\r\n" + body.substr(8000, 100) + "\r\n0\r\n\r\n",
          false, false },
        { "chunked, a reset inside a chunk", answerHead("200 OK", { "ETag: \"v1\"", chunked }) + "2710\r\n" + start, true, false },
        { "a weak tag alone", answerHead("200 OK", { "ETag: W/\"v1\"", length }) + start, false, false },
        { "a weak tag and a date an hour old", answerHead("200 OK", { "ETag: W/\"v1\"", hourOld, date, length }) + start, false, true },
        { "a date in the answer's own second", answerHead("200 OK", { sameSecond, date, length }) + start, false, false },
        { "a date and no Date", answerHead("200 OK", { hourOld, length }) + start, false, false },
    };
    for (const auto& row : cases) {
        // A new server for each row, which gives the same answer to each request whatever range it
        // asks for.
        test::ScriptedServer scripted([&](const std::string&, test::ScriptedServer::Connection& connection) {
            connection.send(row.answer);
            if (row.reset)
                connection.reset();
        });
        Outcome outcome = fetch(scripted.url("/pack.zip"), target());
        EXPECT_FALSE(outcome.ok) << row.what;
        EXPECT_EQ(fs::exists(target() + ".part.validator"), row.kept) << row.what << ": " << outcome.error;
        // Both halves have to hold for a kept part: it exists and has exactly the 8,000 bytes
        // sent. For the other rows this says that no such part is left.
        EXPECT_EQ(fs::exists(target() + ".part") && fs::file_size(target() + ".part") == start.size(), row.kept) << row.what << ": " << outcome.error;
        // A part left here would turn the next row's download into a resumption.
        fs::remove(target() + ".part");
        fs::remove(target() + ".part.validator");
    }
}

// The floor under a transfer's speed, shortened here to 1,024 bytes a second over 4 seconds (long
// enough that a loaded machine's pauses do not sink 2 KiB a second below it): a pack or an answer
// dripped at 8 bytes a second (far below the floor, yet above the single byte a second that once
// counted as moving) fails, the pack keeping what arrived to resume; 2 KiB a second arrives.
TEST_F(DownloadTest, ATransferSlowerThanTheFloorFailsAndOneAboveItArrives)
{
    const std::string body = randomBytes(6144, 13);
    test::ScriptedServer scripted([&](const std::string& request, test::ScriptedServer::Connection& connection) {
        connection.send(answerHead("200 OK", { "ETag: \"v1\"", "Content-Length: " + std::to_string(body.size()) }));
        // The space before the slash ties the match to the request line, where the path follows
        // the method. It covers "GET /drip.zip" as well as "POST /drip".
        if (request.find(" /drip") != std::string::npos)
            connection.drip(body, 1, std::chrono::milliseconds(125));
        else
            connection.drip(body, 256, std::chrono::milliseconds(125));
    });
    // The third argument is the floor in bytes a second. The fixture's two-second stall window is
    // widened to four here, and its destructor puts the client's own values back.
    HttpClient::shared().setTimeouts(2, 4, HttpClient::kStallBytesPerSecond);
    // Four transfers run side by side, so the test takes one wait instead of four. The two
    // downloads need different paths because a path takes one writer at a time.
    auto dripped = start(scripted.url("/drip.zip"), target());
    auto steady = start(scripted.url("/steady.zip"), dir.file("w/steady.zip"));
    // -1 stands for no answer yet. A failed request reports 0, so the wait below can treat
    // anything from 0 up as finished.
    long dripStatus = -1, steadyStatus = -1;
    std::string steadyAnswer;
    HttpClient::shared().send("POST", scripted.url("/drip"), "gameId=14", [&](HttpClient*, HttpResponse* response) { dripStatus = response->getResponseCode(); });
    HttpClient::shared().send("POST", scripted.url("/steady"), "gameId=14", [&](HttpClient*, HttpResponse* response) {
        steadyStatus = response->getResponseCode();
        steadyAnswer.assign(response->getResponseData().begin(), response->getResponseData().end());
    });
    // The steady body of 6,144 bytes goes out in 24 pieces of 256, about 3 seconds in all. At 8
    // bytes a second the dripped one would need 768 seconds, so its end here can only be the
    // failure.
    ASSERT_TRUE(runUntil([&] { return dripped->done && steady->done && dripStatus >= 0 && steadyStatus >= 0; }));
    EXPECT_FALSE(dripped->ok);
    EXPECT_NE(dripped->error.find("too slow"), std::string::npos) << dripped->error;
    EXPECT_GT(fs::file_size(target() + ".part"), 0u); // kept for the next start, with its validator
    EXPECT_TRUE(fs::exists(target() + ".part.validator"));
    EXPECT_EQ(dripStatus, 0);
    // A crawl from the start is not worth continuing at once: it was asked for once.
    const auto requests = scripted.requests();
    // Counts the download's requests by path, leaving out the form request to "/drip", which has
    // no ".zip".
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const std::string& request) { return request.find(" /drip.zip") != std::string::npos; }), 1);
    EXPECT_TRUE(steady->ok) << steady->error;
    EXPECT_TRUE(test::readFile(dir.file("w/steady.zip")) == body);
    EXPECT_EQ(steadyStatus, 200);
    EXPECT_TRUE(steadyAnswer == body);
}

// Connections that break off after 8,000 bytes of each answer, as a phone's link that came back too
// late for them: the download continues at once from what it holds, and reports once.
TEST_F(DownloadTest, ADownloadThatDropsAfterMovingContinuesAtOnceABoundedNumberOfTimes)
{
    const std::string body = randomBytes(20000, 14);
    const long long size = static_cast<long long>(body.size());
    std::atomic<int> drops { 0 };
    test::ScriptedServer scripted([&](const std::string& request, test::ScriptedServer::Connection& connection) {
        const std::string range = test::ScriptedServer::header(request, "Range");
        // A request without a range starts at 0 and gets a 200 with the whole length; any other
        // start gets a 206.
        const long long start = range.rfind("bytes=", 0) == 0 ? std::atoll(range.c_str() + 6) : 0;
        const std::string rest = body.substr(static_cast<std::size_t>(start));
        const std::string head = start == 0
            ? answerHead("200 OK", { "ETag: \"v1\"", "Content-Length: " + std::to_string(size) })
            : answerHead("206 Partial Content", { "ETag: \"v1\"", "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" + std::to_string(size),
                                                  "Content-Length: " + std::to_string(rest.size()) });
        // The head announces the full rest even when 8,000 bytes follow, so the close looks like a
        // dropped connection. Each request takes one from the counter: with 2, the first two
        // answers are cut and the third is whole.
        connection.send(head + (drops-- > 0 ? rest.substr(0, 8000) : rest));
    });
    struct Case {
        const char* what;
        int drops;
        bool ok;
        std::vector<std::string> ranges; // asked for, one a request ("" for none)
    };
    // Each continuation goes back 4,096 bytes, so a cut connection gains 3,904. The held length
    // goes 8,000, 11,904, 15,808, 19,712, and the ranges start at 3904, 7808 and 11712. After the
    // first request and three continuations the download gives up, holding 19,712 of 20,000 bytes.
    const Case cases[] = {
        { "two drops", 2, true, { "", "bytes=3904-", "bytes=7808-" } },
        { "a drop on every connection", 100, false, { "", "bytes=3904-", "bytes=7808-", "bytes=11712-" } },
    };
    std::size_t asked = 0;
    for (const auto& row : cases) {
        drops = row.drops;
        // start() records that an ending came but not how often, so this test counts the reports
        // with callbacks of its own.
        int reports = 0;
        Outcome outcome;
        HttpClient::DownloadCallbacks callbacks;
        callbacks.onSuccess = [&] { outcome.ok = true, ++reports; };
        callbacks.onError = [&](int, int, const std::string& text) { outcome.error = text, ++reports; };
        const auto id = HttpClient::shared().download(scripted.url("/pack.zip"), target(), callbacks);
        // Waits for the client to be done with the id and not for the first report, so that a
        // report made too early or twice would still be counted.
        ASSERT_TRUE(runUntil([&] { return !HttpClient::shared().isUnderWay(id); })) << row.what;
        EXPECT_EQ(reports, 1) << row.what;
        EXPECT_EQ(outcome.ok, row.ok) << row.what << ": " << outcome.error;
        if (row.ok)
            EXPECT_TRUE(test::readFile(target()) == body) << row.what;
        else
            EXPECT_EQ(fs::file_size(target() + ".part"), 19712u) << row.what; // kept for the next start
        expectRangesAsked(scripted, asked, row.ranges, row.what);
        // Removes the finished file but not a part. The row that fails therefore has to stay last:
        // its part would make the next row open with a range.
        fs::remove(target());
    }
}

TEST_F(DownloadTest, AFileCompleteBeforeItsRenameFinishesWithTheOverlapAlone)
{
    // As a kill between the last byte and the rename leaves it.
    server.setFault(kPackPath, devserver::Fault::Truncate);
    ASSERT_FALSE(fetch(packUrl(), target()).ok);
    // The download failed although the part already has its full length; what is missing is the
    // end of the transfer and the rename.
    ASSERT_EQ(fs::file_size(target() + ".part"), pack.size());
    server.setFault(kPackPath, devserver::Fault::None);
    const std::size_t before = server.bytesServed();
    Outcome outcome = fetch(packUrl(), target());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(test::readFile(target()) == pack);
    // The request starts at 3,145,728 - 4,096 = 3,141,632, so the repeated bytes are the whole
    // answer. They prove that the held file is the server's, and nothing new has to be added.
    EXPECT_EQ(server.bytesServed() - before, static_cast<std::size_t>(HttpClient::kResumeOverlapBytes));
}

// The main menu retries the start-up sequence while a content update is still arriving: one
// download, and the update lands.
TEST(ContentUpdateTest, RetriesWhileThePackArrivesStartNoSecondDownloadAndTheUpdateCompletes)
{
    test::ContentWorld world;
    KeyValueStore::destroyInstance();
    httpDownloader::destroyInstance();
    devserver::DemoServer server(RARO_DEMO_DIR);
    // Fatal, since the base URL and the counts below are built from the address of the running
    // server.
    ASSERT_TRUE(server.start(0));
    AppConfig::setServerBaseUrl(server.baseUrl());
    HttpClient::shared().setFrameWait(15);
    // The server holds the pack while three menus come and go, longer than the stall window.
    HttpClient::shared().setTimeouts(HttpClient::kConnectSeconds, 120);
    Utility::isAppInForeGround = true;
    Utility::isInternetConnected = true;
    Utility::isZipError = false;
    Utility::ServerPrority = false; // the start-up sequence's ad configuration failed
    world.installDemoPack();
    Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
    // The stored version is 0.5 and the server offers 9.0, which makes each content check find an
    // update.
    Utility::stringDefaults(PrefKey::localVesrionNo, "0.5");
    server.setAnswer(ServerPath::levelUpdate, { 200, R"({"version":"9.0"})" });
    server.setAnswer(ServerPath::ads, { 500, "" }); // so every main menu retries
    // Holds the pack unfinished while the menus change, the state in which a second download could
    // be started.
    server.setFault(kPackPath, devserver::Fault::Hang);

    test::EventRecorder events;
    // Counts the download events for the pack's own URL, adding 1 for each match, so a download of
    // something else does not count.
    auto packDownloads = [&] {
        std::size_t count = 0;
        for (const auto& started : events.named("download"))
            count += started.fields.at("url").asString() == server.baseUrl() + kPackPath;
        return count;
    };
    auto levelAnswers = [&] {
        std::size_t count = 0;
        for (const auto& answered : events.named("http_done"))
            count += answered.fields.at("url").asString() == server.baseUrl() + ServerPath::levelUpdate;
        return count;
    };
    for (int menu = 0; menu < 3; ++menu) {
        // Taken before the scene changes, so the loop below waits for an answer to this menu's
        // check and not for one that came earlier.
        std::size_t answered = levelAnswers();
        SceneRunner::shared().replaceScene(MainMenu::createScene());
        // Until this menu's content check has its answer.
        for (int i = 0; i < 2000 && levelAnswers() == answered; ++i)
            SceneRunner::shared().stepFrame(1.0f / 60);
        // The total stays at 1 across all three menus: the first starts the download, and the
        // later ones find it under way.
        EXPECT_EQ(packDownloads(), 1u) << "menu " << menu;
    }
    // Lets the held download go on, and the frames that follow carry it through to the end of the
    // update.
    server.setFault(kPackPath, devserver::Fault::None);
    for (int i = 0; i < 2000 && SceneRunner::shared().hasWorkInFlight(); ++i)
        SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(packDownloads(), 1u);
    EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isDownloadsuccess));
    EXPECT_FALSE(Utility::isZipError);
    // Compares with the old value only: the point is that the stored version moved on once the
    // pack was in place.
    EXPECT_NE(Utility::getstringDefaults(PrefKey::localVesrionNo), "0.5");
    EXPECT_FALSE(fs::exists(world.dir().file("data.zip")));
    EXPECT_FALSE(fs::exists(world.dir().file("data.zip.part")));
    // This test has no fixture to clean up after it, so it ends what is left in the shared client
    // itself, before the server and the world go.
    HttpClient::shared().cancelAll();
}

}
