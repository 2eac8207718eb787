/*
 * Keeps the working set of objects between callers and the SQLite store. m_registered maps an
 * entity and row number to one object, so repeated fetches of a row give the same instance.
 * Inserts, updates and deletes collect in their own lists until save writes them in one
 * transaction or rollback drops them. Fetches and sums go straight to the store when nothing is
 * pending, and otherwise merge the pending objects in memory. Relations hold raw pointers, so
 * objects that leave the working set move to m_retired, which keeps them alive. Damage met on the
 * way is noted and handled at the next save, fetch or sum, where the coordinator is asked to
 * replace the store.
 */
#include "ManagedObjectContext.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace Store {

using Foundation::Value;

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
{
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Objects a caller still holds must not reach back into a context that is gone.
    auto detach = [](auto const& object) { object->m_context = nullptr; };
    for (auto& [entity, objects] : m_registered) {
        for (auto& [pk, object] : objects)
            detach(object);
    }
    for (auto const& list : { &m_inserted, &m_updated, &m_deleted, &m_retired }) {
        for (auto const& object : *list)
            detach(object);
    }
}

SQLiteStore* ManagedObjectContext::store() const
{
    return m_coordinator ? m_coordinator->store() : nullptr;
}

EntityDescription const* ManagedObjectContext::entity(std::string_view name) const
{
    if (!m_coordinator || !m_coordinator->model())
        return nullptr;
    return m_coordinator->model()->entity(name);
}

// Sizes the slot arrays to the entity, which the index-based access in ManagedObject relies on.
// Holding the model keeps the entity description alive even if the object outlives the context.
std::shared_ptr<ManagedObject> ManagedObjectContext::prepare(EntityDescription const& entity)
{
    auto object = entity.makeObject();
    object->m_context = this;
    object->m_model = m_coordinator ? m_coordinator->model() : nullptr;
    object->m_entity = &entity;
    object->m_values.assign(entity.attributes().size(), Value());
    object->m_relations.assign(entity.relationships().size(), ManagedObject::Relation {});
    object->m_changedRelations.assign(entity.relationships().size(), false);
    return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertObject(std::string_view entityName)
{
    auto const* description = entity(entityName);
    if (!description)
        return nullptr;
    auto object = prepare(*description);
    object->m_inserted = true;
    // New objects have no row number yet, so this sequence keeps their order in fetch results.
    object->m_insertionSequence = m_nextSequence++;
    // A new object has no row to load from, so its relations count as loaded and empty.
    for (auto& relation : object->m_relations)
        relation.loaded = true;
    m_inserted.push_back(object);
    return object;
}

// Takes over a row's values and clears the fault. The resize pads a short row with nulls so that
// each attribute index stays in range. Relations already loaded keep their targets, which may
// include unsaved links.
void ManagedObjectContext::fill(ManagedObject& object, SQLiteStore::Row&& row)
{
    object.m_values = std::move(row.values);
    object.m_values.resize(object.m_entity->attributes().size());
    for (size_t i = 0; i < object.m_relations.size() && i < row.toOneKeys.size(); ++i) {
        if (!object.m_relations[i].loaded)
            object.m_relations[i].pendingKey = row.toOneKeys[i];
    }
    object.m_fault = false;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::materialize(EntityDescription const& entity, SQLiteStore::Row&& row)
{
    // Looking the row up first keeps one object per row, so changes made through one holder are
    // seen by the others.
    auto& registered = m_registered[&entity];
    auto it = registered.find(row.pk);
    if (it != registered.end()) {
        // A registered object keeps its unsaved changes; only a fault takes the row.
        if (it->second->m_fault)
            fill(*it->second, std::move(row));
        return it->second;
    }
    auto object = prepare(entity);
    object->m_pk = row.pk;
    fill(*object, std::move(row));
    // The row has been moved from by now, so the key comes from the object.
    registered.emplace(object->m_pk, object);
    return object;
}

// Gives the object for a row number without reading the row. An unknown one is registered as a
// fault, and its values are read when an attribute is first used.
std::shared_ptr<ManagedObject> ManagedObjectContext::objectFor(EntityDescription const& entity, int64_t pk)
{
    auto& registered = m_registered[&entity];
    auto it = registered.find(pk);
    if (it != registered.end())
        return it->second;
    auto object = prepare(entity);
    object->m_pk = pk;
    object->m_fault = true;
    registered.emplace(pk, object);
    return object;
}

// Reads go through const methods, hence the cast. The fault flag is dropped before the load, so a
// row that cannot be read is not asked for again on each access; rollback turns the object into a
// fault again.
bool ManagedObjectContext::fireFault(ManagedObject const& object)
{
    auto& target = const_cast<ManagedObject&>(object);
    target.m_fault = false;
    auto* store = this->store();
    auto row = store ? store->loadRow(*target.m_entity, target.m_pk) : std::nullopt;
    if (!row) {
        if (store)
            noteDamage(*store);
        // The row is gone (deleted with no delete rule on the other side): the object reads as nil.
        target.m_missing = true;
        return false;
    }
    fill(target, std::move(*row));
    return true;
}

bool ManagedObjectContext::loadRelation(ManagedObject const& object, size_t index)
{
    auto& relation = object.m_relations[index];
    if (relation.loaded)
        return true;
    relation.loaded = true;
    auto const& description = object.m_entity->relationships()[index];
    if (!description.toMany) {
        object.fire();
        // The key left by the row becomes a registered object, possibly still a fault, so
        // following a link does not read the target's row by itself.
        if (relation.pendingKey)
            relation.targets.assign(1, objectFor(*description.destinationEntity, *relation.pendingKey).get());
        relation.pendingKey.reset();
        return true;
    }
    auto* store = this->store();
    // An object without a row number has no stored links to look up.
    if (!store || object.m_pk <= 0)
        return true;
    auto rows = store->loadRelated(*object.m_entity, description, object.m_pk);
    if (!rows) {
        noteDamage(*store);
        return false;
    }
    for (auto& row : *rows)
        relation.targets.push_back(materialize(*description.destinationEntity, std::move(row)).get());
    return true;
}

void ManagedObjectContext::markUpdated(ManagedObject& object)
{
    // The flags keep an object on one list at a time here: an inserted one is written in full
    // anyway, an updated one is already listed, and a deleted one needs no update.
    if (object.m_inserted || object.m_updated || object.m_deleted)
        return;
    object.m_updated = true;
    m_updated.push_back(object.shared_from_this());
}

void ManagedObjectContext::deleteObject(ManagedObject& object)
{
    if (object.m_context != this || object.m_deleted)
        return;
    // The flag is set before the rules run, so a cascade that leads back here stops: if A cascades
    // to B and B to A, the second call for A returns at once.
    object.m_deleted = true;
    auto self = object.shared_from_this();
    // An object that was never saved has no row to delete. It leaves the insert list and is
    // retired, which keeps raw pointers to it valid.
    if (object.m_inserted) {
        std::erase(m_inserted, self);
        m_retired.push_back(self);
    } else {
        m_deleted.push_back(self);
    }
    applyDeleteRules(object);
}

void ManagedObjectContext::applyDeleteRules(ManagedObject& object)
{
    auto const& relationships = object.m_entity->relationships();
    for (size_t i = 0; i < relationships.size(); ++i) {
        auto rule = relationships[i].deleteRule;
        // Links under Deny are left in place because saveOnce looks at them to decide whether the
        // delete is allowed.
        if (rule == DeleteRule::Deny || rule == DeleteRule::NoAction)
            continue;
        // This is a copy, because unlinkPair and nested deletes change the live list during the
        // loop.
        auto targets = object.relation(i).targets;
        for (auto* target : targets) {
            object.unlinkPair(i, target);
            if (rule == DeleteRule::Cascade)
                deleteObject(*target);
        }
    }
}

bool ManagedObjectContext::hasChanges() const
{
    return !m_inserted.empty() || !m_updated.empty() || !m_deleted.empty();
}

// Runs inside the transaction opened by saveOnce, in two passes over the new objects. The first
// gives each a row number and the second writes contents, so new objects can refer to one another.
// If new A links to new B and they get rows 5 and 6, A's row can then be written with key 6. The
// caller uses assigned to take the numbers back on failure.
bool ManagedObjectContext::writeChanges(std::vector<ManagedObject*>& assigned)
{
    auto* store = this->store();
    for (auto const& object : m_inserted) {
        auto pk = store->insertRow(*object->m_entity);
        if (!pk)
            return false;
        object->m_pk = *pk;
        m_registered[object->m_entity].emplace(*pk, object);
        assigned.push_back(object.get());
    }
    auto write = [&](ManagedObject& object) {
        auto const& entity = *object.m_entity;
        // The whole row is written back. An object marked through a link alone may still be a
        // fault, and without this its empty values would overwrite the stored ones.
        object.fire();
        SQLiteStore::Row row;
        row.pk = object.m_pk;
        row.values = object.m_values;
        row.toOneKeys.assign(entity.relationships().size(), std::nullopt);
        for (size_t i = 0; i < entity.relationships().size(); ++i) {
            auto const& description = entity.relationships()[i];
            auto const& relation = object.m_relations[i];
            if (!description.toMany) {
                if (!relation.loaded) {
                    // A to-one that was not loaded keeps the key read from the row, so saving
                    // another change does not clear the link.
                    row.toOneKeys[i] = relation.pendingKey;
                } else if (!relation.targets.empty() && !relation.targets.front()->m_deleted && relation.targets.front()->m_pk > 0) {
                    row.toOneKeys[i] = relation.targets.front()->m_pk;
                }
                continue;
            }
            auto join = SQLiteStore::joinTable(entity, description);
            // Link rows are written from the owning side alone. A link change marks both objects,
            // so the owner is among the written ones even when the change was made from the other
            // side.
            if (!join || !join->owner || !(object.m_changedRelations[i] || object.m_inserted))
                continue;
            std::vector<int64_t> targets;
            for (auto* target : relation.targets) {
                if (!target->m_deleted && target->m_pk > 0)
                    targets.push_back(target->m_pk);
            }
            if (!store->replaceJoinRows(*join, object.m_pk, targets))
                return false;
        }
        return store->updateRow(entity, row);
    };
    for (auto const& object : m_inserted) {
        if (!write(*object))
            return false;
    }
    for (auto const& object : m_updated) {
        // An object can be changed and then deleted. It stays on the updated list, but writing its
        // row would be wasted work as the row goes below.
        if (!object->m_deleted && !write(*object))
            return false;
    }
    for (auto const& object : m_deleted) {
        if (object->m_pk > 0 && !store->deleteRow(*object->m_entity, object->m_pk))
            return false;
    }
    return true;
}

void ManagedObjectContext::noteDamage(SQLiteStore const& store)
{
    // The first damage noted is kept until replaceDamagedStore takes it.
    if (m_damageMet.empty())
        m_damageMet = store.damageMet();
}

// Returns true only when a new store is in place, which callers take as the signal to try again.
// The note is cleared before the attempt, so after a refusal another attempt waits until damage is
// met again.
bool ManagedObjectContext::replaceDamagedStore()
{
    if (m_damageMet.empty())
        return false;
    auto damage = std::move(m_damageMet);
    m_damageMet.clear();
    if (!m_coordinator || !m_coordinator->replaceDamagedStore(damage))
        return false;
    // What was read from the old store has no row in the new one: those objects leave the context
    // as a dropped insert does (reads give nil), whoever holds them. What was inserted and not yet
    // saved stays, to go into the new store, without its links to the objects that left.
    auto detach = [this](std::shared_ptr<ManagedObject> const& object) {
        for (auto& relation : object->m_relations) {
            relation.targets.clear();
            relation.pendingKey.reset();
            // Marked as loaded and empty, so the relation has nothing left to resolve.
            relation.loaded = true;
        }
        object->m_values.assign(object->m_values.size(), Value());
        object->m_fault = false;
        object->m_updated = false;
        object->m_context = nullptr;
        m_retired.push_back(object);
    };
    for (auto& [entity, objects] : m_registered) {
        for (auto& [pk, object] : objects)
            detach(object);
    }
    for (auto const& object : m_deleted)
        detach(object);
    m_registered.clear();
    m_updated.clear();
    m_deleted.clear();
    // This has to follow the detaching above, since a null context is how links to departed
    // objects are recognised. Marking the relation changed keeps the removal visible to the save.
    for (auto const& object : m_inserted) {
        for (size_t i = 0; i < object->m_relations.size(); ++i) {
            auto& targets = object->m_relations[i].targets;
            if (std::erase_if(targets, [this](ManagedObject* target) { return target->m_context != this; }))
                object->m_changedRelations[i] = true;
        }
    }
    return true;
}

bool ManagedObjectContext::save()
{
    // With damage met, the save goes into the new store, as long as it only adds and removes: a
    // changed value of an object of the old store has nothing to change there and is refused. New
    // objects go in without their links to the old store's objects.
    bool changesStoredObjects = std::any_of(m_updated.begin(), m_updated.end(),
        [](auto const& object) { return object->m_valuesChanged && !object->m_deleted; });
    // Damage a read met since the last call is dealt with before anything is written.
    if (!replaceDamagedStore()) {
        if (saveOnce())
            return true;
        if (!replaceDamagedStore())
            return false;
    }
    if (changesStoredObjects) {
        m_saveFailure = EIO;
        return false;
    }
    return saveOnce();
}

// Makes one attempt at writing the pending changes. On failure the pending lists are left
// untouched, so the caller can save again or roll back.
bool ManagedObjectContext::saveOnce()
{
    m_saveFailure = 0;
    auto* store = this->store();
    if (!store) {
        m_saveFailure = m_coordinator && m_coordinator->openFailureReason() ? m_coordinator->openFailureReason() : EIO;
        return false;
    }
    // Pending metadata alone is enough to open a transaction.
    if (!hasChanges() && m_pendingMetadata.empty())
        return true;
    // A store that could only be read when it was opened is tried for writing again at each save.
    if (store->isReadOnly() && !store->reopenForWriting()) {
        m_saveFailure = store->readOnlyReason();
        return false;
    }
    // Deny is checked before the transaction starts, so a refusal needs no undoing and leaves
    // m_saveFailure at 0. A target deleted in the same save does not block: a parent and its
    // children can go together.
    for (auto const& object : m_deleted) {
        auto const& relationships = object->m_entity->relationships();
        for (size_t i = 0; i < relationships.size(); ++i) {
            if (relationships[i].deleteRule != DeleteRule::Deny)
                continue;
            for (auto* target : object->relation(i).targets) {
                if (!target->m_deleted)
                    return false;
            }
        }
    }
    if (!store->begin()) {
        m_saveFailure = store->failureReason();
        noteDamage(*store);
        return false;
    }
    std::vector<ManagedObject*> assigned;
    auto writeMetadata = [&] {
        for (auto const& [key, value] : m_pendingMetadata) {
            if (!store->setMetadataValue(key, value))
                return false;
        }
        return true;
    };
    // Objects and metadata share one transaction, and the first failing step skips the rest, so a
    // failed write is not followed by a commit.
    if (!writeChanges(assigned) || !writeMetadata() || !store->commit()) {
        m_saveFailure = store->failureReason();
        noteDamage(*store);
        store->rollback();
        // The row numbers handed out are void after the rollback. The registration is erased while
        // m_pk still holds the key, and then the object counts as unsaved again.
        for (auto* object : assigned) {
            m_registered[object->m_entity].erase(object->m_pk);
            object->m_pk = 0;
        }
        return false;
    }
    for (auto const& object : m_inserted) {
        object->m_inserted = false;
        object->m_valuesChanged = false;
        std::fill(object->m_changedRelations.begin(), object->m_changedRelations.end(), false);
    }
    for (auto const& object : m_updated) {
        object->m_updated = false;
        object->m_valuesChanged = false;
        std::fill(object->m_changedRelations.begin(), object->m_changedRelations.end(), false);
    }
    // The row number is free to leave the map, but related objects may still point at the deleted
    // one, so it is retired and not released.
    for (auto const& object : m_deleted) {
        m_registered[object->m_entity].erase(object->m_pk);
        m_retired.push_back(object);
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_pendingMetadata.clear();
    return true;
}

void ManagedObjectContext::rollback()
{
    auto forgetRelations = [](ManagedObject& object) {
        for (auto& relation : object.m_relations) {
            relation.targets.clear();
            relation.pendingKey.reset();
            relation.loaded = false;
        }
        std::fill(object.m_changedRelations.begin(), object.m_changedRelations.end(), false);
    };
    // Dropped inserts lose their context, so whoever holds one reads nil and has writes refused.
    // They are retired because raw pointers to them may remain.
    for (auto const& object : m_inserted) {
        forgetRelations(*object);
        object->m_inserted = false;
        object->m_context = nullptr;
        m_retired.push_back(object);
    }
    // Every registered object becomes a fault, so its values and relations (which may point at the
    // objects just dropped) are read from the store again on first use.
    for (auto& [entity, objects] : m_registered) {
        for (auto& [pk, object] : objects) {
            forgetRelations(*object);
            object->m_values.assign(object->m_values.size(), Value());
            object->m_fault = true;
            object->m_missing = false;
            object->m_updated = false;
            object->m_valuesChanged = false;
            // Deleted objects stay registered until a save succeeds, so this loop reaches them and
            // undoes the delete.
            object->m_deleted = false;
        }
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_pendingMetadata.clear();
}

// Setting a key twice before a save keeps the later value. The entries wait until a save commits
// them, and rollback discards them.
void ManagedObjectContext::setMetadataForNextSave(std::string key, std::string value)
{
    for (auto& pending : m_pendingMetadata) {
        if (pending.first == key) {
            pending.second = std::move(value);
            return;
        }
    }
    m_pendingMetadata.emplace_back(std::move(key), std::move(value));
}

// Reads the store itself, so a value still waiting for the next save does not show here.
std::optional<std::string> ManagedObjectContext::storedMetadata(std::string_view key) const
{
    auto* store = this->store();
    return store ? store->metadataValue(key) : std::nullopt;
}

namespace {

// Follows to-one links up to the last dot and reads the final key as a value. For "owner.city" it
// takes the object under owner and then asks that for city. A missing link, or a to-many in the
// middle, gives null.
Value keyPathValue(ManagedObject const& object, std::string const& keyPath)
{
    ManagedObject const* current = &object;
    std::shared_ptr<ManagedObject> hold;
    size_t start = 0;
    while (true) {
        auto dot = keyPath.find('.', start);
        auto key = std::string_view(keyPath).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos)
            return current->valueForKey(key);
        // Holding the shared pointer keeps the intermediate object alive while current points at
        // it.
        hold = current->object(key);
        if (!hold)
            return {};
        current = hold.get();
        start = dot + 1;
    }
}

}

// Merges the store's answer, which reflects the last save, with the unsaved state. The caller has
// checked that a store is open.
std::optional<ObjectList> ManagedObjectContext::executeWithPendingChanges(EntityDescription const& entity, FetchRequest const& request)
{
    // The limit is left to the end, as pending changes can remove or add matches. With limit 2,
    // rows 1, 2 and 3 and row 1 deleted, asking the store for two rows would leave just row 2,
    // while the right answer is 2 and 3.
    auto rows = store()->fetch(entity, request.predicate.get(), request.sortDescriptors, 0);
    if (!rows) {
        noteDamage(*store());
        return std::nullopt;
    }
    auto matches = [&](ManagedObject const& object) {
        return !object.m_deleted && (!request.predicate || request.predicate->evaluate(object));
    };
    ObjectList result;
    std::unordered_set<ManagedObject const*> seen;
    bool reordered = false;
    for (auto& row : *rows) {
        auto object = materialize(entity, std::move(row));
        seen.insert(object.get());
        // The store matched saved values. An updated object is tested again with its present ones,
        // while unchanged objects need no second test.
        if (object->m_deleted || (object->m_updated && !matches(*object)))
            continue;
        result.push_back(std::move(object));
    }
    for (auto const& object : m_updated) {
        // Picks up objects that match only through an unsaved change. The seen set keeps out those
        // the store already returned.
        if (object->m_entity == &entity && !seen.count(object.get()) && matches(*object)) {
            result.push_back(object);
            reordered = true;
        }
    }
    for (auto const& object : m_inserted) {
        if (object->m_entity == &entity && matches(*object)) {
            result.push_back(object);
            reordered = true;
        }
    }
    // Without sort descriptors and without additions the store's order still stands, so sorting is
    // skipped. With descriptors it is needed even when nothing was added, because an unsaved
    // change may have moved an object.
    if (reordered || !request.sortDescriptors.empty()) {
        std::stable_sort(result.begin(), result.end(), [&](auto const& a, auto const& b) {
            for (auto const& descriptor : request.sortDescriptors) {
                int order = ValueCompare::sortOrder(keyPathValue(*a, descriptor.key), keyPathValue(*b, descriptor.key),
                    int(descriptor.comparison));
                if (order != 0)
                    return descriptor.ascending ? order < 0 : order > 0;
            }
            // Saved objects in row order, then new ones in the order they were inserted.
            if ((a->m_pk > 0) != (b->m_pk > 0))
                return a->m_pk > 0;
            if (a->m_pk > 0)
                return a->m_pk < b->m_pk;
            return a->m_insertionSequence < b->m_insertionSequence;
        });
    }
    if (request.fetchLimit > 0 && result.size() > size_t(request.fetchLimit))
        result.resize(size_t(request.fetchLimit));
    return result;
}

// Damage noted earlier is dealt with first, and a fetch that fails is repeated at most once. An
// unknown entity notes no damage, so it fails without a repeat.
std::optional<ObjectList> ManagedObjectContext::execute(FetchRequest const& request)
{
    replaceDamagedStore();
    auto result = executeOnce(request);
    // A fetch that met damage answers from the new store.
    if (!result && replaceDamagedStore())
        result = executeOnce(request);
    return result;
}

// An empty optional means the fetch failed, while no matches gives an empty list.
std::optional<ObjectList> ManagedObjectContext::executeOnce(FetchRequest const& request)
{
    auto const* description = entity(request.entityName);
    if (!description || !store())
        return std::nullopt;
    if (hasChanges())
        return executeWithPendingChanges(*description, request);
    // With nothing pending the store can filter, sort and limit by itself.
    auto rows = store()->fetch(*description, request.predicate.get(), request.sortDescriptors, request.fetchLimit);
    if (!rows) {
        noteDamage(*store());
        return std::nullopt;
    }
    ObjectList result;
    result.reserve(rows->size());
    for (auto& row : *rows)
        result.push_back(materialize(*description, std::move(row)));
    return result;
}

// Adds up the attribute over the matching objects, with the same single retry as a fetch. The
// request's sort order and fetch limit are not used.
std::optional<double> ManagedObjectContext::sum(FetchRequest const& request, std::string_view attribute)
{
    replaceDamagedStore();
    auto result = sumOnce(request, attribute);
    if (!result && replaceDamagedStore())
        result = sumOnce(request, attribute);
    return result;
}

std::optional<double> ManagedObjectContext::sumOnce(FetchRequest const& request, std::string_view attribute)
{
    auto const* description = entity(request.entityName);
    if (!description || !store())
        return std::nullopt;
    auto const* attributeDescription = description->attribute(attribute);
    // Booleans, dates and strings are refused here, whether or not changes are pending.
    if (!attributeDescription
        || (attributeDescription->type != AttributeType::Integer && attributeDescription->type != AttributeType::Real))
        return std::nullopt;
    if (!hasChanges()) {
        auto total = store()->sum(*description, request.predicate.get(), attribute);
        if (!total)
            noteDamage(*store());
        return total;
    }
    // Unsaved objects count as they are now: add up what a fetch returns.
    FetchRequest all { request.entityName, request.predicate, {}, 0 };
    // The single attempt is called here because the retry belongs to sum, which then repeats the
    // whole calculation on the new store.
    auto objects = executeOnce(all);
    if (!objects)
        return std::nullopt;
    double total = 0;
    for (auto const& object : *objects) {
        auto value = object->value(attribute);
        // Nulls are skipped, so values 2, null and 3 add up to 5, and no matches gives 0.
        if (value.isNumber())
            total += value.toDouble();
    }
    return total;
}

}
