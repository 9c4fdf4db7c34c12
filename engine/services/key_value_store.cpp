#include "engine/services/key_value_store.h"

#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/base/variant.h"
#include "engine/services/file_utils.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace raro {

namespace {
// A statement that finalizes itself; errors are reported by the caller through sqlite3_errmsg.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt* m_stmt { nullptr };
};

bool execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
}

KeyValueStore& KeyValueStore::shared()
{
    if (!instanceSlot<KeyValueStore>())
        instanceSlot<KeyValueStore>() = new KeyValueStore();
    return *instanceSlot<KeyValueStore>();
}

void KeyValueStore::destroyInstance()
{
    delete instanceSlot<KeyValueStore>();
    instanceSlot<KeyValueStore>() = nullptr;
}

KeyValueStore::KeyValueStore() = default;

KeyValueStore::~KeyValueStore()
{
    close();
}

void KeyValueStore::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool KeyValueStore::openAt(const std::string& path)
{
    close();
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    Statement check(m_db, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW
        || std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok") {
        close();
        return false;
    }
    // FULL sync on the rollback journal: a returned write is on disk.
    bool ready = execute(m_db, "PRAGMA journal_mode=DELETE") && execute(m_db, "PRAGMA synchronous=FULL")
        && execute(m_db, "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
    if (!ready)
        close();
    return ready;
}

void KeyValueStore::moveAside(const std::string& why)
{
    std::error_code error;
    std::string aside;
    for (int n = 1; n < 1000; ++n) {
        aside = m_path + ".corrupt" + std::to_string(n);
        if (!fs::exists(fs::symlink_status(aside, error)))
            break;
    }
    fs::rename(m_path, aside, error);
    if (error) {
        // A folder or a file we may not rename: keep it and work without a store file.
        Log::write("preferences: " + m_path + " " + why + "; cannot move it aside (" + error.message() + "), using defaults");
        return;
    }
    fs::remove(m_path + "-journal", error);
    Log::write("preferences: " + m_path + " " + why + "; moved aside to " + aside + ", starting from defaults");
}

bool KeyValueStore::open()
{
    if (m_db)
        return true;
    FileUtils::shared().createDirectory(FileUtils::shared().getWritablePath());
    m_path = FileUtils::shared().getWritablePath() + kFileName;
    if (openAt(m_path))
        return true;
    moveAside("is unreadable or corrupt");
    if (openAt(m_path))
        return true;
    // Still nothing usable on disk: keep the app running on an in-memory store.
    return openAt(":memory:");
}

bool KeyValueStore::write(const std::string& key, Kind kind, double number, const std::string& text)
{
    if (!open())
        return false;
    Statement statement(m_db, "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    if (!statement)
        return false;
    sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement.get(), 2, static_cast<int>(kind));
    if (kind == Kind::String)
        sqlite3_bind_text(statement.get(), 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_double(statement.get(), 3, number);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        Log::write("preferences: cannot store '" + key + "': " + sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

bool KeyValueStore::read(const std::string& key, Kind& kind, double& number, std::string& text)
{
    if (!open())
        return false;
    Statement statement(m_db, "SELECT kind, value FROM preferences WHERE key = ?1");
    if (!statement)
        return false;
    sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return false;
    kind = static_cast<Kind>(sqlite3_column_int(statement.get(), 0));
    number = sqlite3_column_double(statement.get(), 1);
    const unsigned char* bytes = sqlite3_column_text(statement.get(), 1);
    text.assign(bytes ? reinterpret_cast<const char*>(bytes) : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 1)));
    return true;
}

// A value stored with another kind is converted as Variant converts it.
bool KeyValueStore::getBool(const std::string& key, bool defaultValue)
{
    Kind kind;
    double number;
    std::string text;
    if (!read(key, kind, number, text))
        return defaultValue;
    return kind == Kind::String ? Variant(text).asBool() : number != 0;
}

float KeyValueStore::getFloat(const std::string& key, float defaultValue)
{
    Kind kind;
    double number;
    std::string text;
    if (!read(key, kind, number, text))
        return defaultValue;
    return kind == Kind::String ? Variant(text).asFloat() : static_cast<float>(number);
}

std::string KeyValueStore::getString(const std::string& key, const std::string& defaultValue)
{
    Kind kind;
    double number;
    std::string text;
    if (!read(key, kind, number, text))
        return defaultValue;
    if (kind == Kind::Bool)
        return number != 0 ? "true" : "false";
    return kind == Kind::Float ? floatToText(static_cast<float>(number)) : text;
}

bool KeyValueStore::hasKey(const std::string& key)
{
    Kind kind;
    double number;
    std::string text;
    return read(key, kind, number, text);
}

void KeyValueStore::setBool(const std::string& key, bool value)
{
    write(key, Kind::Bool, value ? 1 : 0, "");
    Monitor::report("pref", { { "key", key }, { "value", value } });
}

void KeyValueStore::setFloat(const std::string& key, float value)
{
    write(key, Kind::Float, value, "");
    Monitor::report("pref", { { "key", key }, { "value", value } });
}

void KeyValueStore::setString(const std::string& key, const std::string& value)
{
    write(key, Kind::String, 0, value);
    Monitor::report("pref", { { "key", key }, { "value", value } });
}

}
