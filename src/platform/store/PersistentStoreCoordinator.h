#pragma once

#include "Model.h"

#include <foundation/Value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Store {

class SQLiteStore;

// Joins a model to its SQLite store file. A coordinator may hold no store (the file could not be
// opened or brought up to date); every fetch and save through it then fails.
class PersistentStoreCoordinator {
public:
    // A damaged file set aside when the store was added or later, as a read or a write met damage.
    struct SetAside {
        std::string aside;
        std::string why;
        // Something else than a regular file (a folder, a pipe) stood at the store's path.
        bool notAFile { false };
    };

    struct Options {
        // Opens the file read-only. Otherwise a missing file is created and an older one is brought
        // up to the model on open (new entities and attributes; the data is kept).
        bool readOnly { false };
        // A file at the path that could never be opened as a store (SQLiteStore::Refusal's
        // `damage`: damaged, no database, no regular file, tables not a store's), or whose damage a
        // read or a write meets later, is set aside under a dated name (SQLiteStore::setAside) and
        // a new, empty store is made in its place. Never for a read-only store, nor for one that is
        // locked, cannot be written, has no room or may not be read.
        bool setAsideDamaged { false };
        // With setAsideDamaged: the damaged file is removed rather than kept, for a store that only
        // holds what can be fetched again.
        bool discardDamaged { false };
        // Called each time a damaged file was set aside (never for one discarded).
        std::function<void(SetAside const&)> setAsideObserver;
    };

    explicit PersistentStoreCoordinator(std::shared_ptr<Model const> model);
    ~PersistentStoreCoordinator();

    bool addSQLiteStore(std::string const& path, Options options);
    SQLiteStore* store() const { return m_store.get(); }
    // Why the store could not be added, as SQLiteStore::failureReason says; 0 while none failed.
    int openFailureReason() const { return m_openFailure; }
    std::shared_ptr<Model const> const& model() const { return m_model; }
    // The file that was at the store's path when it was damaged and set aside (the last one).
    std::optional<SetAside> const& setAside() const { return m_setAside; }
    // Whether the store was not added because this user may not read its file.
    bool isNotReadable() const { return m_notReadable; }
    // After a read or a write of the store failed on `damage` (SQLiteStore::damageMet), sets the
    // file aside as when it is added and opens a new store in its place: true when that store is
    // open. The old store is closed first: what was fetched from it must no longer be used with it.
    // False, with the store as it was, when the store may not be set aside.
    bool replaceDamagedStore(std::string const& damage);

    // The metadata of a store file (key "NSStoreModelVersionHashes": entity name -> hash), read without
    // creating or changing the file; nothing when it cannot be read.
    static std::optional<Foundation::Dictionary> metadataForStore(std::string const& path);

private:
    // Sets aside (or discards) what is at the path for `damage` and opens a new store there.
    bool replaceDamagedFile(std::string const& damage, bool notAFile);

    std::shared_ptr<Model const> m_model;
    std::unique_ptr<SQLiteStore> m_store;
    int m_openFailure { 0 };
    std::optional<SetAside> m_setAside;
    bool m_notReadable { false };
    std::string m_path;
    Options m_options;
};

}
