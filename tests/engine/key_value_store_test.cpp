/*
 * Checks that preferences outlive the object that holds them and that a bad file does not stop the
 * store. Each test builds a writable world first, because the shared store opens its file beneath
 * that world's folder. Values go in through the typed setters, then destroyInstance() drops the
 * shared object so that the next shared() has to read the file again. Recorded events count the
 * change notices and log lines made on the way.
 */
#include "engine/services/key_value_store.h"

#include "engine/services/file_utils.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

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
    // Key and value both hold quote marks, so this pair comes back intact only if neither is
    // pasted into a statement as text.
    store.setString("quote'; DROP TABLE preferences; --", "it's fine");
    EXPECT_TRUE(store.getBool("flag"));
    EXPECT_FLOAT_EQ(store.getFloat("version"), 3.0f);
    EXPECT_EQ(store.getString("name"), "Oldage");
    EXPECT_EQ(store.getString("quote'; DROP TABLE preferences; --"), "it's fine");
    // A number can be read as text: 3.0f comes back as "3", without a decimal part.
    EXPECT_EQ(store.getString("version"), "3");
    // Five set calls give five events, the overwrite of "name" included. Index 1 is the second
    // call, setFloat, and its event carries the float itself, not text.
    EXPECT_EQ(events.named("pref").size(), 5u);
    EXPECT_EQ(events.named("pref")[1].fields.at("value"), Variant(3.0f));

    KeyValueStore::destroyInstance();
    EXPECT_EQ(KeyValueStore::shared().getString("name"), "Oldage");
    EXPECT_TRUE(std::filesystem::exists(world.dir().file(KeyValueStore::kFileName)));
}

TEST(KeyValueStoreTest, AValueWrittenSurvivesKillNineStraightAfter)
{
    test::WritableWorld world;
    for (int round = 0; round < 3; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The round number makes each value new, so a value left by the round before cannot
            // satisfy the check.
            KeyValueStore::shared().setString("XP", "Begineers" + std::to_string(round));
            KeyValueStore::shared().setBool("isDownloadsuccess", true);
            // SIGKILL cannot be caught: no destructor, exit handler or buffer flush runs in the
            // child, so the value must have left the process before the setters returned.
            raise(SIGKILL);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(WTERMSIG(status), SIGKILL);
        // Drops the parent's store from the previous round, so the reads below open the file as
        // the child left it.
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
    // The recorder must exist before the first shared() below, which opens the file and logs the
    // move.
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

}
