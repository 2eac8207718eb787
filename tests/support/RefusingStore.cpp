/*
 * Turns a SQLite file's writes off and on by adding and dropping triggers that abort them. The
 * public functions open their own short-lived connection through withDatabase, do their work on it
 * and report success as a bool. Triggers live in the file's schema, so they bind other connections
 * too and last until allowWrites drops them.
 */
#include "RefusingStore.h"

#include <sqlite3.h>

#include <vector>

namespace TestSupport {

namespace {

// allowWrites spells this prefix out again in its LIKE pattern, so the two must change together.
constexpr char const* Prefix = "zelvo_test_refuse_";

bool run(sqlite3* db, std::string const& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::vector<std::string> names(sqlite3* db, char const* sql)
{
    std::vector<std::string> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return result;
    while (sqlite3_step(statement) == SQLITE_ROW)
        result.emplace_back(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return result;
}

template<typename Work>
bool withDatabase(std::string const& path, Work work)
{
    sqlite3* db = nullptr;
    // Without the create flag a missing file is a failure, not a new empty store.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close_v2(db);
        return false;
    }
    // Waits up to two seconds for a lock that another connection holds.
    sqlite3_busy_timeout(db, 2000);
    bool ok = work(db);
    sqlite3_close_v2(db);
    return ok;
}

bool refuseEvents(std::string const& path, std::vector<char const*> const& events)
{
    return withDatabase(path, [&events](sqlite3* db) {
        auto tables = names(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        if (tables.empty())
            return false;
        for (auto const& table : tables) {
            for (char const* event : events) {
                // Table "notes" and event INSERT give the trigger zelvo_test_refuse_notes_INSERT;
                // a second call finds it there and leaves it.
                std::string sql = std::string("CREATE TRIGGER IF NOT EXISTS \"") + Prefix + table + "_" + event + "\" BEFORE " + event
                    + " ON \"" + table + "\" BEGIN SELECT RAISE(ABORT, 'writes refused'); END";
                if (!run(db, sql))
                    return false;
            }
        }
        return true;
    });
}

}

bool refuseWrites(std::string const& path)
{
    return refuseEvents(path, { "INSERT", "UPDATE", "DELETE" });
}

bool refuseDeletes(std::string const& path)
{
    return refuseEvents(path, { "DELETE" });
}

bool allowWrites(std::string const& path)
{
    return withDatabase(path, [](sqlite3* db) {
        // The names are all collected, and their statement finalized, before the first trigger is
        // dropped.
        for (auto const& trigger : names(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'zelvo_test_refuse_%'")) {
            if (!run(db, "DROP TRIGGER \"" + trigger + "\""))
                return false;
        }
        return true;
    });
}

}
