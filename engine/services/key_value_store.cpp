/*
 * Turns each typed get or set into a read or write of one row (key, kind, value) in an SQLite
 * table, through a private Database object that opens the file lazily. A set packs its value into
 * a Stored, tries the file, and on failure leaves the value in an in-memory map. A get looks in
 * that map first, then in the file, and converts by the stored kind if it differs from the one
 * asked for. Opening checks the file's integrity and table shape before use, and gets a second try
 * after a bad file is moved aside.
 */
#include "engine/services/key_value_store.h"

#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/base/result.h"
#include "engine/base/variant.h"
#include "engine/services/file_utils.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace raro {

namespace {
// A statement that finalizes itself; errors are reported by the caller through sqlite3_errmsg.
class Statement {
public:
    // A failed prepare leaves m_stmt null, which operator bool reports; finalizing null does
    // nothing, so the destructor needs no check.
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

// A NULL column reads as empty text, since a std::string cannot be built from a null pointer.
std::string columnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The numbers are stored in the kind column, so changing one would make rows already on disk read
// back as another kind.
enum class Kind { Bool = 1, Float = 2, String = 3 };

// Bool and Float travel in number (a Bool as 1 or 0), String in text; kind says which one counts.
struct Stored {
    Kind kind { Kind::String };
    double number { 0 };
    std::string text;
};

// The one table, as this store creates it.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";
struct Column {
    const char* name;
    const char* type;
    int notNull;
    int primaryKey;
};
// The value column has no declared type, so SQLite applies no conversion: a double stays a double
// and text such as "007" stays text. This list must change together with kCreateTable, or a newly
// made table would fail the shape check at the next open.
constexpr Column kColumns[] = { { "key", "TEXT", 1, 1 }, { "kind", "INTEGER", 1, 0 }, { "value", "", 0, 0 } };
}

class KeyValueStore::Database {
public:
    ~Database() { close(); }

    const std::string& path() const { return m_path; }

    // True when the value reached the file; otherwise it is kept in memory for the rest of the run.
    bool write(const std::string& key, const Stored& value)
    {
        const Result<void> written = writeToFile(key, value);
        if (written) {
            // A value left from an earlier failed write must go, because read() looks in m_unsaved
            // first and would return it instead of the newer one in the file.
            m_unsaved.erase(key);
            return true;
        }
        m_unsaved[key] = value;
        Log::write("preferences: cannot store '" + key + "': " + written.error() + "; keeping it in memory for this run");
        return false;
    }

    // False when absent or unreadable.
    bool read(const std::string& key, Stored& value)
    {
        // Memory comes before the file: if "a" is 1 on disk and writing 2 failed, the row still
        // says 1 but the run must see 2.
        auto unsaved = m_unsaved.find(key);
        if (unsaved != m_unsaved.end()) {
            value = unsaved->second;
            return true;
        }
        if (!open())
            return false;
        Statement statement(m_db, "SELECT kind, value FROM preferences WHERE key = ?1");
        if (!statement)
            return false;
        sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement.get()) != SQLITE_ROW)
            return false;
        value.kind = static_cast<Kind>(sqlite3_column_int(statement.get(), 0));
        value.number = sqlite3_column_double(statement.get(), 1);
        // The text is fetched before its byte count, because fetching it may convert a number to
        // text and the count must describe the result. A NULL gives no pointer and a count of 0,
        // hence an empty string.
        const unsigned char* bytes = sqlite3_column_text(statement.get(), 1);
        value.text.assign(bytes ? reinterpret_cast<const char*>(bytes) : "",
                          static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 1)));
        return true;
    }

private:
    enum class Opened { Ready, Unreadable, OtherShape };

    // The v2 close accepts statements that are still alive. openAt() relies on this: it closes
    // while its check statement is in scope, and the connection goes away once that statement is
    // finalized on return.
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    // Makes at most two attempts: the file as found, then the same path after moveAside() has
    // freed it, where SQLite creates an empty database. If both fail, m_unusable makes later calls
    // return at once, without repeating the checks and renames.
    bool open()
    {
        if (m_db)
            return true;
        if (m_unusable)
            return false;
        FileUtils::shared().createDirectory(FileUtils::shared().getWritablePath());
        m_path = FileUtils::shared().getWritablePath() + kFileName;
        switch (openAt(m_path)) {
        case Opened::Ready:
            return true;
        case Opened::Unreadable:
            moveAside("is unreadable or corrupt");
            break;
        case Opened::OtherShape:
            moveAside("holds a preferences table of another shape");
            break;
        }
        if (openAt(m_path) == Opened::Ready)
            return true;
        // Still nothing usable on disk: the run goes on with what it writes kept in memory.
        m_unusable = true;
        return false;
    }

    Opened openAt(const std::string& path)
    {
        close();
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a connection even when opening fails, and it has to be
            // closed too.
            close();
            return Opened::Unreadable;
        }
        // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 2000);
        Statement check(m_db, "PRAGMA quick_check");
        // A sound database gives the single row "ok"; otherwise the first row describes a problem,
        // or the step itself fails, as for a file that is not a database.
        if (!check || sqlite3_step(check.get()) != SQLITE_ROW || columnText(check.get(), 0) != "ok") {
            close();
            return Opened::Unreadable;
        }
        // Must come before kCreateTable, whose IF NOT EXISTS would succeed over a table of another
        // shape and hide the mismatch.
        if (!hasOwnShapeOrNone()) {
            close();
            return Opened::OtherShape;
        }
        // FULL sync on the rollback journal: a returned write is on disk. The journal is emptied
        // at each commit rather than deleted, which commits as atomically and durably (the empty
        // journal is synced) without making and removing a file for every write.
        bool ready = execute(m_db, "PRAGMA journal_mode=TRUNCATE") && execute(m_db, "PRAGMA synchronous=FULL") && execute(m_db, kCreateTable);
        if (!ready) {
            close();
            return Opened::Unreadable;
        }
        return Opened::Ready;
    }

    // True when there is no preferences table yet, or it has exactly the columns this store makes:
    // with any other shape (no primary key, say) every write would fail.
    bool hasOwnShapeOrNone()
    {
        // Gives one row per column and none when the table is missing, so a count of 0 means a new
        // store. Fields 1, 2, 3 and 5 are name, type, not-null flag and primary key position.
        Statement columns(m_db, "PRAGMA table_info(preferences)");
        if (!columns)
            return false;
        std::size_t count = 0;
        bool same = true;
        while (sqlite3_step(columns.get()) == SQLITE_ROW) {
            // Stops a fourth column from indexing past the end of kColumns.
            if (count >= std::size(kColumns)) {
                same = false;
                break;
            }
            const Column& expected = kColumns[count++];
            same = same && columnText(columns.get(), 1) == expected.name && columnText(columns.get(), 2) == expected.type
                && sqlite3_column_int(columns.get(), 3) == expected.notNull && sqlite3_column_int(columns.get(), 5) == expected.primaryKey;
        }
        // The count catches missing columns: a table with just key and kind matches row by row,
        // but 2 is not 3.
        return count == 0 || (same && count == std::size(kColumns));
    }

    void moveAside(const std::string& why)
    {
        std::error_code error;
        std::string aside;
        // Takes the first free number, so earlier copies are kept: with ".corrupt1" present the
        // file becomes ".corrupt2". symlink_status does not follow links, so a dangling link
        // counts as taken.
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
        // A journal left under the old name could be taken for the new database's own and rolled
        // back into it.
        fs::remove(m_path + "-journal", error);
        Log::write("preferences: " + m_path + " " + why + "; moved aside to " + aside + ", starting from defaults");
    }

    Result<void> writeToFile(const std::string& key, const Stored& value)
    {
        if (!open())
            return Error { "no store file can be used" };
        // One statement both inserts and replaces, so a key keeps a single row, and setting it
        // with another kind changes kind and value together.
        Statement statement(m_db, "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
                                  "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
        if (!statement)
            return Error { sqlite3_errmsg(m_db) };
        sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement.get(), 2, static_cast<int>(value.kind));
        if (value.kind == Kind::String)
            sqlite3_bind_text(statement.get(), 3, value.text.data(), static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_double(statement.get(), 3, value.number);
        // With no explicit transaction the commit happens inside this step, so a full disk or
        // failed sync shows up here.
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            return Error { sqlite3_errmsg(m_db) };
        return {};
    }

    sqlite3* m_db { nullptr };
    std::string m_path;
    bool m_unusable { false }; // opening failed for this run; not tried again
    std::unordered_map<std::string, Stored> m_unsaved; // written this run but not to the file
};

KeyValueStore& KeyValueStore::shared()
{
    return sharedInstance<KeyValueStore>([] { return new KeyValueStore(); }, [](KeyValueStore* instance) { delete instance; });
}

void KeyValueStore::destroyInstance()
{
    endInstance<KeyValueStore>();
}

KeyValueStore::KeyValueStore() : m_database(std::make_unique<Database>()) { }

// Destroying the Database closes the connection and drops m_unsaved and m_unusable, so a new
// instance tries the file afresh but no longer has values that were only in memory.
KeyValueStore::~KeyValueStore() = default;

// Empty until the first read or write tries to open the store; set even if that opening fails.
const std::string& KeyValueStore::getFilePath() const
{
    return m_database->path();
}

// A value stored with another kind is converted as Variant converts it.
bool KeyValueStore::getBool(const std::string& key, bool defaultValue)
{
    Stored value;
    if (!m_database->read(key, value))
        return defaultValue;
    return value.kind == Kind::String ? Variant(value.text).asBool() : value.number != 0;
}

float KeyValueStore::getFloat(const std::string& key, float defaultValue)
{
    Stored value;
    if (!m_database->read(key, value))
        return defaultValue;
    return value.kind == Kind::String ? Variant(value.text).asFloat() : static_cast<float>(value.number);
}

std::string KeyValueStore::getString(const std::string& key, const std::string& defaultValue)
{
    Stored value;
    if (!m_database->read(key, value))
        return defaultValue;
    if (value.kind == Kind::Bool)
        return value.number != 0 ? "true" : "false";
    // The float was widened to double for storage, so narrowing it gives back exactly the float
    // that was set, and the text is not that of the longer double.
    return value.kind == Kind::Float ? floatToText(static_cast<float>(value.number)) : value.text;
}

// Also true for a value held only in memory after a failed write.
bool KeyValueStore::hasKey(const std::string& key)
{
    Stored value;
    return m_database->read(key, value);
}

void KeyValueStore::setBool(const std::string& key, bool value)
{
    // The write comes first because the event carries its outcome; the caller itself is not told
    // of a failure.
    bool ok = m_database->write(key, { Kind::Bool, value ? 1.0 : 0.0, "" });
    Monitor::report("pref", { { "key", key }, { "value", value }, { "ok", ok } });
}

void KeyValueStore::setFloat(const std::string& key, float value)
{
    bool ok = m_database->write(key, { Kind::Float, value, "" });
    Monitor::report("pref", { { "key", key }, { "value", value }, { "ok", ok } });
}

void KeyValueStore::setString(const std::string& key, const std::string& value)
{
    bool ok = m_database->write(key, { Kind::String, 0, value });
    Monitor::report("pref", { { "key", key }, { "value", value }, { "ok", ok } });
}

}
