// The persistent key-value store: bool, float and string values under string keys, kept in an
// SQLite database in the writable folder ("preferences.sqlite").
//
//  - A value written is durable when the call returns: each write is its own transaction, synced
//    to disk, so it survives the process being killed straight after.
//  - A read of an absent key gives the caller's default.
//  - A store file that cannot be opened, fails SQLite's integrity check, or holds a preferences
//    table of another shape is moved aside (renamed with ".corrupt" and a number), one line is
//    logged, and a new empty store starts: the app runs on defaults and never crashes on it.
//  - A write that fails (a full disk, say) is logged, and the value is kept in memory for the rest
//    of the run, so what the run stored it also reads back.
//  - Every write reports a "pref" event with its key, value and "ok": whether it reached the file.
//  - Keys and values are bound as parameters, so no key or value can change a statement.
// The store opens on first use, in the writable folder current at that moment.
#pragma once

#include <memory>
#include <string>

namespace raro {

class KeyValueStore {
public:
    static KeyValueStore& shared();
    static void destroyInstance(); // closes the database; the next use opens it again

    bool getBool(const std::string& key, bool defaultValue = false);
    float getFloat(const std::string& key, float defaultValue = 0.0f);
    std::string getString(const std::string& key, const std::string& defaultValue = "");
    void setBool(const std::string& key, bool value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key);

    const std::string& getFilePath() const;
    static constexpr const char* kFileName = "preferences.sqlite";

private:
    KeyValueStore();
    ~KeyValueStore();
    class Database;
    std::unique_ptr<Database> m_database;
};

}
