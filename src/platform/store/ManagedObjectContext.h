#pragma once

#include "FetchRequest.h"
#include "ManagedObject.h"
#include "PersistentStoreCoordinator.h"
#include "SQLiteStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Store {

class SQLiteStore;

// The scratch pad over one store: objects are inserted, changed and deleted here and written by
// save() in one transaction. The context owns its objects; they stay valid while it lives.
class ManagedObjectContext {
public:
    explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    ~ManagedObjectContext();
    ManagedObjectContext(ManagedObjectContext const&) = delete;
    ManagedObjectContext& operator=(ManagedObjectContext const&) = delete;

    std::shared_ptr<PersistentStoreCoordinator> const& persistentStoreCoordinator() const { return m_coordinator; }
    EntityDescription const* entity(std::string_view name) const;

    // A new object of the entity, made by the entity's registered class; null for an unknown entity.
    std::shared_ptr<ManagedObject> insertObject(std::string_view entityName);
    // Marks the object deleted and applies the delete rules of its relationships at once.
    void deleteObject(ManagedObject& object);

    bool hasChanges() const;
    // Writes every change in one transaction. On failure nothing is written, false is returned and
    // the changes stay in the context. A read or a write that meets damage in the store's file has
    // the coordinator set it aside and open a new store (PersistentStoreCoordinator::
    // replaceDamagedStore): the objects read from the old one then leave the context, and the
    // save, or the fetch, is made again in the new store (a save that changes objects of the old
    // store is refused).
    bool save();
    // Why the last save failed, as an errno value (see SQLiteStore::failureReason): the store's
    // readOnlyReason for a read-only store, the store's reason for one that could not be opened, 0
    // when a delete rule refused the change; 0 after a save that succeeded.
    int saveFailureReason() const { return m_saveFailure; }
    // Drops every unsaved change: inserted objects leave the context (reads give nil, writes are
    // refused), and every other object reads again what the store holds.
    void rollback();

    // A value of the store's metadata that the next save writes in the same transaction as the
    // changes (a save with nothing else to write writes it alone), so that whoever reads it later
    // knows whether that save happened. rollback() drops it; a failed save keeps it, as it keeps
    // the changes.
    void setMetadataForNextSave(std::string key, std::string value);
    // The store's saved value; nothing when it has none or no store is open.
    std::optional<std::string> storedMetadata(std::string_view key) const;

    // Null when the entity is unknown, a key path is not in the model, or the store fails. Unsaved
    // changes of this context are taken into account.
    std::optional<ObjectList> execute(FetchRequest const& request);
    // The total of a number attribute over the objects the request matches (its order and limit
    // play no part), unsaved changes included; nil values add nothing. Null as for execute(), and
    // for an attribute that is not an integer or a real.
    std::optional<double> sum(FetchRequest const& request, std::string_view attribute);

private:
    friend class ManagedObject;

    SQLiteStore* store() const;
    std::shared_ptr<ManagedObject> materialize(EntityDescription const& entity, SQLiteStore::Row&& row);
    std::shared_ptr<ManagedObject> objectFor(EntityDescription const& entity, int64_t pk);
    std::shared_ptr<ManagedObject> prepare(EntityDescription const& entity);
    void fill(ManagedObject& object, SQLiteStore::Row&& row);
    bool loadRelation(ManagedObject const& object, size_t index);
    bool fireFault(ManagedObject const& object);
    void markUpdated(ManagedObject& object);
    void applyDeleteRules(ManagedObject& object);
    bool writeChanges(std::vector<ManagedObject*>& assigned);
    bool saveOnce();
    std::optional<ObjectList> executeOnce(FetchRequest const& request);
    std::optional<double> sumOnce(FetchRequest const& request, std::string_view attribute);
    // Keeps SQLite's words when the store's last statement failed on damage.
    void noteDamage(SQLiteStore const& store);
    // When damage was met: the store replaced and the objects of the old one dropped; true then.
    bool replaceDamagedStore();
    std::optional<ObjectList> executeWithPendingChanges(EntityDescription const& entity, FetchRequest const& request);

    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    // Registered objects by entity and row number.
    std::unordered_map<EntityDescription const*, std::unordered_map<int64_t, std::shared_ptr<ManagedObject>>> m_registered;
    std::vector<std::shared_ptr<ManagedObject>> m_inserted;
    std::vector<std::shared_ptr<ManagedObject>> m_updated;
    std::vector<std::shared_ptr<ManagedObject>> m_deleted;
    // Objects deleted by a save stay alive (and unusable for the store) while the context lives.
    std::vector<std::shared_ptr<ManagedObject>> m_retired;
    uint64_t m_nextSequence { 1 };
    std::vector<std::pair<std::string, std::string>> m_pendingMetadata;
    int m_saveFailure { 0 };
    // SQLite's words for the damage a read or a write met, until the store is replaced.
    std::string m_damageMet;
};

}
