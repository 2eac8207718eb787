#pragma once

#include "Model.h"

#include <foundation/Value.h>

#include <memory>
#include <optional>
#include <string>

namespace Store {

class SQLiteStore;

// Joins a model to its SQLite store file. A coordinator may hold no store (the file could not be
// opened or brought up to date); every fetch and save through it then fails.
class PersistentStoreCoordinator {
public:
    struct Options {
        // Opens the file read-only. Otherwise a missing file is created and an older one is brought
        // up to the model on open (new entities and attributes; the data is kept).
        bool readOnly { false };
        // A file at the path that could never be opened as a store (SQLiteStore::open's `damage`:
        // damaged, no database, no regular file, tables not a store's) is set aside under a dated
        // name (SQLiteStore::setAside) and a new, empty store is made in its place. Never for a
        // read-only store, nor for one that is locked, cannot be written or has no room.
        bool setAsideDamaged { false };
    };

    // A damaged file set aside when the store was added.
    struct SetAside {
        std::string aside;
        std::string why;
    };

    explicit PersistentStoreCoordinator(std::shared_ptr<Model const> model);
    ~PersistentStoreCoordinator();

    bool addSQLiteStore(std::string const& path, Options options);
    SQLiteStore* store() const { return m_store.get(); }
    // Why the store could not be added, as SQLiteStore::failureReason says; 0 while none failed.
    int openFailureReason() const { return m_openFailure; }
    std::shared_ptr<Model const> const& model() const { return m_model; }
    // The file that was at the store's path when it was added, when it was damaged and set aside.
    std::optional<SetAside> const& setAside() const { return m_setAside; }

    // The metadata of a store file (key "NSStoreModelVersionHashes": entity name -> hash), read without
    // creating or changing the file; nothing when it cannot be read.
    static std::optional<Foundation::Dictionary> metadataForStore(std::string const& path);

private:
    std::shared_ptr<Model const> m_model;
    std::unique_ptr<SQLiteStore> m_store;
    int m_openFailure { 0 };
    std::optional<SetAside> m_setAside;
};

}
