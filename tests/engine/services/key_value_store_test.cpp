/*
 * Drives the process-wide KeyValueStore against its file on disk, checking both the values it
 * returns and the "pref" and "log" events it emits. A test sets up its own world, prepares or
 * damages the file if it needs to, and only then calls shared(), since the first use opens the
 * file. Calling destroyInstance() drops what is held in memory, so the next shared() has to answer
 * from what reached the disk.
 */
#include "engine/services/key_value_store.h"

#include "engine/services/file_utils.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace raro;

namespace {

TEST(KeyValueStoreTest, StoresTypedValuesAndGivesDefaultsWhenAbsent)
{
    test::WritableWorld world;
    test::EventRecorder events;
    KeyValueStore& store = KeyValueStore::shared();
    EXPECT_FALSE(store.getBool("flag"));
    EXPECT_TRUE(store.getBool("flag", true));
    EXPECT_FLOAT_EQ(store.getFloat("version"), 0.0f);
    EXPECT_EQ(store.getString("name", "fallback"), "fallback");

    store.setBool("flag", true);
    store.setFloat("version", 3.0f);
    store.setString("name", "Adult");
    store.setString("name", "Oldage");
    // This key would end an SQL string literal if it were pasted into a statement, so reading it
    // back unchanged shows that keys and values are treated as data.
    store.setString("quote'; DROP TABLE preferences; --", "it's fine");
    EXPECT_TRUE(store.getBool("flag"));
    EXPECT_FLOAT_EQ(store.getFloat("version"), 3.0f);
    EXPECT_EQ(store.getString("name"), "Oldage");
    EXPECT_EQ(store.getString("quote'; DROP TABLE preferences; --"), "it's fine");
    EXPECT_EQ(store.getString("version"), "3");
    // Five setter calls give five events: flag, version, name twice and the quoted key.
    // Overwriting counts like a first write, reads add nothing, and index 1 is therefore the
    // float.
    EXPECT_EQ(events.named("pref").size(), 5u);
    EXPECT_EQ(events.named("pref")[1].fields.at("value"), Variant(3.0f));
    for (const auto& pref : events.named("pref"))
        EXPECT_EQ(pref.fields.at("ok"), Variant(true));

    KeyValueStore::destroyInstance();
    EXPECT_EQ(KeyValueStore::shared().getString("name"), "Oldage");
    EXPECT_TRUE(std::filesystem::exists(world.dir().file(KeyValueStore::kFileName)));
}

TEST(KeyValueStoreTest, AValueWrittenSurvivesKillNineStraightAfter)
{
    test::WritableWorld world;
    for (int round = 0; round < 3; ++round) {
        pid_t child = test::forkWhenOtherThreadsSleep();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The round number makes the values differ, so round 1 cannot pass on the "Begineers0"
            // left by round 0.
            KeyValueStore::shared().setString("XP", "Begineers" + std::to_string(round));
            KeyValueStore::shared().setBool("isDownloadsuccess", true);
            // SIGKILL cannot be caught, so no destructor or exit handler gets to flush anything:
            // the values must have left the process by the time the setters returned.
            raise(SIGKILL);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(WTERMSIG(status), SIGKILL);
        // From the second round on, the parent still holds the instance it opened for the previous
        // checks, and that has to go before the child's writes are read from the file.
        KeyValueStore::destroyInstance();
        EXPECT_EQ(KeyValueStore::shared().getString("XP"), "Begineers" + std::to_string(round));
        EXPECT_TRUE(KeyValueStore::shared().getBool("isDownloadsuccess"));
    }
}

TEST(KeyValueStoreTest, ACorruptFileIsMovedAsideAndTheStoreStartsFromDefaults)
{
    test::WritableWorld world;
    const std::string path = world.dir().file(KeyValueStore::kFileName);
    const std::string garbage(4096, '\x5a');
    test::writeFile(path, garbage);
    test::EventRecorder events;

    EXPECT_EQ(KeyValueStore::shared().getString("XP", "none"), "none");
    ASSERT_EQ(events.named("log").size(), 1u);
    EXPECT_NE(events.named("log")[0].fields.at("text").asString().find("moved aside"), std::string::npos);
    EXPECT_EQ(test::readFile(path + ".corrupt1"), garbage); // kept, not destroyed

    KeyValueStore::shared().setString("XP", "Advanced");
    KeyValueStore::destroyInstance();
    EXPECT_EQ(KeyValueStore::shared().getString("XP"), "Advanced");
}

TEST(KeyValueStoreTest, AnUnopenableStorePathStillLeavesAWorkingStore)
{
    test::WritableWorld world;
    const std::string path = world.dir().file(KeyValueStore::kFileName);
    std::filesystem::create_directories(path); // a folder where the file should be
    test::EventRecorder events;
    KeyValueStore::shared().setBool("FirstFun", false);
    // The default is the opposite of the stored value, so false can come only from the store.
    EXPECT_FALSE(KeyValueStore::shared().getBool("FirstFun", true));
    EXPECT_EQ(events.named("log").size(), 1u);
}

// Runs statements through a separate SQLite connection, without the store, and closes it before
// returning so the caller sees a finished file. A failed ASSERT here leaves only this helper, not
// the test that called it.
void runSql(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A readable store whose table another program made in another shape: every write would fail.
TEST(KeyValueStoreTest, AStoreOfAnotherShapeIsMovedAsideWithOneLineAndWritesReachTheNewOne)
{
    // In order: no primary key but a row for 'XP'; an extra required column without a default; no
    // kind column; and a first column called name instead of key.
    const char* shapes[] = {
        "CREATE TABLE preferences (key TEXT, kind INTEGER, value); INSERT INTO preferences VALUES ('XP', 3, 'Advanced')",
        "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value, extra NOT NULL)",
        "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value)",
        "CREATE TABLE preferences (name TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
    };
    for (const char* shape : shapes) {
        test::WritableWorld world;
        const std::string path = world.dir().file(KeyValueStore::kFileName);
        runSql(path, shape);
        const std::string original = test::readFile(path);
        test::EventRecorder events;
        // Even the first shape, which holds 'Advanced' for XP, gives the default: rows are not
        // carried over from the file moved aside.
        EXPECT_EQ(KeyValueStore::shared().getString("XP", "none"), "none") << shape;
        KeyValueStore::shared().setBool("isDownloadsuccess", true);
        ASSERT_EQ(events.named("log").size(), 1u) << shape;
        EXPECT_NE(events.named("log")[0].fields.at("text").asString().find("another shape"), std::string::npos);
        EXPECT_EQ(test::readFile(path + ".corrupt1"), original) << shape; // kept, not destroyed
        EXPECT_EQ(events.named("pref").back().fields.at("ok"), Variant(true));
        KeyValueStore::destroyInstance();
        EXPECT_TRUE(KeyValueStore::shared().getBool("isDownloadsuccess")) << shape;
    }
}

// The kernel refuses to let the process grow any file (as a full disk does) once the store is
// open: the write fails, says so once, and the value still reads back for the rest of the run.
TEST(KeyValueStoreTest, AWriteThatFailsIsLoggedReportedAndKeptForTheRun)
{
    test::WritableWorld world;
    KeyValueStore::shared().setString("Age", "Adult");
    EXPECT_TRUE(test::passesWithFileSizeLimit(0, [] {
        test::EventRecorder events;
        KeyValueStore& store = KeyValueStore::shared();
        store.setString("XP", "Begineers");
        store.setString("XP", "Advanced");
        bool ok = store.getString("XP") == "Advanced" && store.getString("Age") == "Adult" && store.hasKey("XP");
        // Each size is tested before index 1 is used, and && stops there if it is wrong. Index 1
        // is the second write of XP, so its event has ok false although reads already return its
        // "Advanced".
        ok = ok && events.named("pref").size() == 2 && events.named("pref")[1].fields.at("ok") == Variant(false);
        ok = ok && events.named("log").size() == 2
            && events.named("log")[1].fields.at("text").asString().find("cannot store 'XP'") != std::string::npos
            && events.named("log")[1].fields.at("text").asString().find("keeping it in memory for this run") != std::string::npos;
        return ok;
    }));
    KeyValueStore::destroyInstance();
    EXPECT_EQ(KeyValueStore::shared().getString("XP", "none"), "none"); // it never reached the file
    EXPECT_EQ(KeyValueStore::shared().getString("Age"), "Adult");
}

}
