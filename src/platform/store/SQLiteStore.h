#pragma once

#include "Model.h"
#include "Predicate.h"
#include "SortDescriptor.h"

#include <foundation/Value.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Store {

// One SQLite database file holding the objects of one model: a table per entity (row number
// "Z_PK", a column per attribute, a column per to-one relationship), a table per many-to-many
// relationship pair, and the metadata table. Every value is bound as a parameter; table and column
// names come from the model, whose names are plain identifiers.
class SQLiteStore {
public:
    struct Row {
        int64_t pk { 0 };
        std::vector<Foundation::Value> values;           // by attribute index
        std::vector<std::optional<int64_t>> toOneKeys;   // by relationship index; empty for to-many
    };

    struct JoinTable {
        std::string table;
        char const* ownColumn;
        char const* otherColumn;
        bool owner;
    };

    enum class OpenResult { Opened, Failed };

    // Why what is at a path could not be opened, when the file is to blame or may not be read.
    struct Refusal {
        // What is at the path could never be opened as a store: no regular file (a folder, a pipe),
        // a file SQLite itself finds is no database or is malformed (in its own words), or a
        // database whose tables are not a store's and cannot be brought up to the model. Empty for
        // a store that is locked, that cannot be written or whose disk is full.
        std::string damage;
        // The damage is that something else than a regular file stands there.
        bool notAFile { false };
        // A file stands there (or its folder may not be entered) that this user may not read: it
        // is someone else's to give back, never damaged.
        bool notReadable { false };
    };

    // Opens (and creates when writable and missing) the file, brings its tables up to the model
    // (new entities, new attributes and relationships; existing data kept) and records the model's
    // entity hashes. A store that the system will not let us write opens for reading only, also one
    // in write-ahead mode whose log's index cannot be made beside it (a full disk, a folder that
    // cannot be written), as long as it is up to the model. Null when the file cannot be opened or
    // brought up to date; `failure` then receives why (see failureReason) and `refusal` what the
    // file has to do with it.
    static std::unique_ptr<SQLiteStore> open(std::string const& path, std::shared_ptr<Model const> model, bool readOnly,
        int* failure = nullptr, Refusal* refusal = nullptr);
    // Moves what is at the path, with the log and the journal beside it, to the dated name
    // Foundation::StoredList gives ("Programs-damaged-20250131-143005.sqlite", its log
    // "...sqlite-wal"), so that a new store can be made in its place while nothing of the old one is
    // lost, and logs it with `why`; the new path, or nothing when it could not all be moved (then
    // nothing is).
    static std::optional<std::string> setAside(std::string const& path, std::string_view why);
    // Removes what is at the path with its log and journal, for a store that only holds what can be
    // fetched again; a folder there is set aside instead (it is nothing of ours to delete). Logs it
    // with `why`; false when something stays in the way.
    static bool discard(std::string const& path, std::string_view why);
    // The stored metadata (with "NSStoreModelVersionHashes"), read without creating or changing the file.
    static std::optional<Foundation::Dictionary> metadata(std::string const& path);
    static std::optional<JoinTable> joinTable(EntityDescription const& entity, RelationshipDescription const& relationship);

    ~SQLiteStore();

    Model const& model() const { return *m_model; }
    bool isReadOnly() const { return m_readOnly; }
    // Why a read-only store refuses saves, as failureReason says: EROFS for one opened read-only or
    // that the system will not let us write, the system's reason (ENOSPC...) for one opened for
    // reading because it could not be opened for writing.
    int readOnlyReason() const { return m_readOnlyReason; }
    // A store opened for reading because it could not be opened for writing is tried for writing
    // again (a disk that had no room may have it now): true when it takes saves from now on, false
    // with readOnlyReason the reason of this attempt. Any other store answers whether it is writable.
    bool reopenForWriting();

    std::optional<std::vector<Row>> fetch(EntityDescription const& entity, Predicate const* predicate,
        std::vector<SortDescriptor> const& sortDescriptors, int32_t limit);
    // The total of a number attribute (integer or real) over the rows that match: 0 when none do,
    // nil values add nothing. Null for any other attribute, a predicate that does not compile, or
    // a failing store.
    std::optional<double> sum(EntityDescription const& entity, Predicate const* predicate, std::string_view attribute);
    std::optional<Row> loadRow(EntityDescription const& entity, int64_t pk);
    // The full rows of the objects a to-many relationship of the object at pk leads to, by row number.
    std::optional<std::vector<Row>> loadRelated(EntityDescription const& entity, RelationshipDescription const& relationship, int64_t pk);

    bool begin();
    bool commit();
    void rollback();
    std::optional<int64_t> insertRow(EntityDescription const& entity);
    bool updateRow(EntityDescription const& entity, Row const& row);
    bool deleteRow(EntityDescription const& entity, int64_t pk);
    bool replaceJoinRows(JoinTable const& join, int64_t pk, std::vector<int64_t> const& targets);
    // One value of the metadata table as it is stored now; nothing when the table has none.
    std::optional<std::string> metadataValue(std::string_view key);
    // Sets a value of the metadata table, inside the caller's transaction; the model's hashes are
    // not the caller's to set.
    bool setMetadataValue(std::string_view key, std::string_view value);

    sqlite3* handle() const { return m_db; }
    // When the last statement failed because SQLite found the file malformed or no database (damage
    // met after the store opened, in a page no earlier read had touched), SQLite's words for it;
    // otherwise empty.
    std::string damageMet() const;
    // Closing will leave the file as it is: the log is not written into it.
    void leaveFileAsItIs();
    // Why the last statement failed, as an errno value: ENOSPC or EDQUOT when the disk or the
    // user's quota is full, EROFS or EACCES when the file or its folder cannot be written, EIO for
    // anything else. Asked right after the failure, before another statement runs.
    int failureReason() const;

private:
    SQLiteStore(sqlite3* db, std::shared_ptr<Model const> model, bool readOnly);
    // The store read without the index of its log, for `reason`; null when that cannot be done.
    static std::unique_ptr<SQLiteStore> openForReading(std::string const& path, std::shared_ptr<Model const> model, int reason);
    bool migrate();
    sqlite3_stmt* statement(std::string const& sql);
    bool readRow(sqlite3_stmt* statement, EntityDescription const& entity, int firstColumn, Row& row) const;
    std::string selectColumns(EntityDescription const& entity, std::string const& alias) const;

    sqlite3* m_db { nullptr };
    std::shared_ptr<Model const> m_model;
    bool m_readOnly { false };
    int m_readOnlyReason { EROFS };
    // Why the last migration failed, as failureReason says, taken at the step that failed.
    int m_migrationFailure { EIO };
    // What made the last migration fail when the file is to blame (see open's `damage`).
    std::string m_migrationDamage;
    // Set only for a store opened for reading because it could not be opened for writing.
    std::string m_writablePath;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

}
