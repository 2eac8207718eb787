#pragma once

#include "EntityDescription.h"

#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Store {

class ManagedObject;
class ManagedObjectContext;
using ObjectList = std::vector<std::shared_ptr<ManagedObject>>;

// One object of a store. Attributes are read and written by name as values (null for nil);
// relationships hand out the related objects and keep their inverses in step. Entity classes
// derive from this (register them with EntityDescription::setClass) and add typed accessors.
//
// The object belongs to its context: it stays usable while the context lives. Once the context is
// gone every read gives nil and every write is refused.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    ManagedObject() = default;
    virtual ~ManagedObject() = default;
    ManagedObject(ManagedObject const&) = delete;
    ManagedObject& operator=(ManagedObject const&) = delete;

    EntityDescription const& entity() const { return *m_entity; }
    ManagedObjectContext* managedObjectContext() const { return m_context; }
    // The row number in the store; 0 until the object has been saved.
    int64_t objectID() const { return m_pk; }

    bool isInserted() const { return m_inserted; }
    bool isDeleted() const { return m_deleted; }
    bool isUpdated() const { return m_updated; }

    // Stored attribute by name; null when nil or when the entity has no such attribute.
    Foundation::Value value(std::string_view key) const;
    // Key-value reads as predicates and sort descriptors see them: stored attributes, and whatever
    // a subclass computes (override, answer your own keys, and call the base for the rest).
    virtual Foundation::Value valueForKey(std::string_view key) const;
    // Converts the value to the attribute's type; null makes the attribute nil. False for an unknown
    // key, a value that cannot be stored there, or an object whose context is gone.
    bool setValue(std::string_view key, Foundation::Value value);

    std::optional<std::string> string(std::string_view key) const;
    std::optional<int64_t> integer(std::string_view key) const;
    std::optional<double> real(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<Foundation::Date> date(std::string_view key) const;

    // To-one relationship: the related object or null.
    std::shared_ptr<ManagedObject> object(std::string_view key) const;
    // To-many relationship: the related objects in the order they were stored (then added).
    ObjectList objects(std::string_view key) const;
    template<typename T>
    std::shared_ptr<T> objectAs(std::string_view key) const
    {
        return std::dynamic_pointer_cast<T>(object(key));
    }

    // Setting either side of a relationship updates the inverse side as well.
    bool setObject(std::string_view key, std::shared_ptr<ManagedObject> const& target);
    bool addObject(std::string_view key, std::shared_ptr<ManagedObject> const& target);
    bool removeObject(std::string_view key, std::shared_ptr<ManagedObject> const& target);
    bool setObjects(std::string_view key, ObjectList const& targets);

private:
    friend class ManagedObjectContext;

    struct Relation {
        bool loaded { false };
        std::optional<int64_t> pendingKey; // a to-one read from the row, resolved on first use
        std::vector<ManagedObject*> targets;
    };

    bool fire() const;
    Relation& relation(size_t index) const;
    void markUpdated();
    void rawAdd(size_t index, ManagedObject* target);
    void rawRemove(size_t index, ManagedObject* target);
    void linkPair(size_t index, ManagedObject* target);
    void unlinkPair(size_t index, ManagedObject* target);
    std::optional<size_t> checkedRelationship(std::string_view key, bool toMany, ManagedObject const* target) const;
    // A one-to-many or one-to-one target leaves the object it belonged to before joining this one.
    void detachFromPreviousOwner(size_t index, ManagedObject* target);

    ManagedObjectContext* m_context { nullptr };
    // Keeps the entity description valid for as long as anyone holds the object.
    std::shared_ptr<void const> m_model;
    EntityDescription const* m_entity { nullptr };
    int64_t m_pk { 0 };
    uint64_t m_insertionSequence { 0 };
    bool m_fault { false };
    bool m_missing { false };
    bool m_inserted { false };
    bool m_deleted { false };
    bool m_updated { false };
    // An attribute was set since the last save (m_updated also counts changed links).
    bool m_valuesChanged { false };
    mutable std::vector<Foundation::Value> m_values;
    mutable std::vector<Relation> m_relations;
    mutable std::vector<bool> m_changedRelations;
};

template<typename T>
std::vector<std::shared_ptr<T>> objectsOfClass(ObjectList const& list)
{
    std::vector<std::shared_ptr<T>> result;
    result.reserve(list.size());
    for (auto const& object : list) {
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            result.push_back(std::move(typed));
    }
    return result;
}

}
