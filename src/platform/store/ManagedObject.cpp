/*
 * Implements reading and writing an object's attributes and relationships by name. The entity
 * description turns a key into a slot index, and m_values, m_relations and m_changedRelations are
 * indexed by such slots. Attribute access first fires a fault, which has the context read the row.
 * Public relationship setters check the key and target, then change both sides through linkPair
 * and unlinkPair, which rest on rawAdd and rawRemove. Changes end in markUpdated, which puts the
 * object on the context's list for the next save.
 */
#include "ManagedObject.h"

#include "ManagedObjectContext.h"

#include <algorithm>

namespace Store {

using Foundation::Value;

namespace {

// An empty optional means the value is refused, while a null Value inside the optional is a valid
// result that clears the attribute. Null is therefore tested before the type, and it suits every
// attribute type.
std::optional<Value> converted(Value const& value, AttributeType type)
{
    if (value.isNull())
        return Value();
    switch (type) {
    case AttributeType::String:
        if (value.isString())
            return value;
        if (value.isNumber())
            return Value(value.toString());
        return std::nullopt;
    case AttributeType::Integer:
        if (value.isNumber() || value.isString())
            return Value(int64_t(value.toInt()));
        // A date becomes its seconds with the fraction cut off, so 12.9 seconds is stored as 12.
        if (value.isDate())
            return Value(int64_t(value.asDate()->seconds));
        return std::nullopt;
    case AttributeType::Boolean:
        if (value.isNumber() || value.isString())
            return Value(value.toBool());
        return std::nullopt;
    case AttributeType::Real:
        if (value.isNumber() || value.isString())
            return Value(value.toDouble());
        if (value.isDate())
            return Value(value.asDate()->seconds);
        return std::nullopt;
    case AttributeType::Date:
        if (value.isDate())
            return value;
        if (value.isInteger() || value.isReal())
            return Value(Foundation::Date { value.toDouble() });
        return std::nullopt;
    }
    return std::nullopt;
}

// The subtraction is valid only because inverseRelationship points into the destination entity's
// own relationship vector. Callers check that an inverse exists before they come here.
size_t inverseIndex(RelationshipDescription const& relationship)
{
    auto const& list = relationship.destinationEntity->relationships();
    return size_t(relationship.inverseRelationship - list.data());
}

}

// The context clears m_fault as it loads, so the row is read once. The result is false when no row
// could be loaded; the values are then still the nulls the object was prepared with.
bool ManagedObject::fire() const
{
    if (m_fault && m_context)
        m_context->fireFault(*this);
    return !m_missing;
}

// The vector keeps the size it got when the object was prepared, so the returned reference stays
// valid while other relations load.
ManagedObject::Relation& ManagedObject::relation(size_t index) const
{
    auto& relation = m_relations[index];
    if (!relation.loaded && m_context)
        m_context->loadRelation(*this, index);
    return relation;
}

void ManagedObject::markUpdated()
{
    if (m_context)
        m_context->markUpdated(*this);
}

Value ManagedObject::value(std::string_view key) const
{
    if (!m_context || !m_entity)
        return {};
    auto index = m_entity->attributeIndex(key);
    if (!index)
        return {};
    fire();
    return m_values[*index];
}

Value ManagedObject::valueForKey(std::string_view key) const
{
    return value(key);
}

bool ManagedObject::setValue(std::string_view key, Value value)
{
    if (!m_context || !m_entity)
        return false;
    auto index = m_entity->attributeIndex(key);
    if (!index)
        return false;
    // Conversion comes before the fault is fired, so a refused value changes nothing and costs no
    // read.
    auto stored = converted(value, m_entity->attributes()[*index].type);
    if (!stored)
        return false;
    // Loading replaces the whole value array. Firing after the assignment would overwrite the new
    // value with the stored one.
    fire();
    m_values[*index] = std::move(*stored);
    m_valuesChanged = true;
    markUpdated();
    return true;
}

std::optional<std::string> ManagedObject::string(std::string_view key) const
{
    auto v = value(key);
    if (v.isNull())
        return std::nullopt;
    return v.isString() ? v.asString() : v.toString();
}

std::optional<int64_t> ManagedObject::integer(std::string_view key) const
{
    auto v = value(key);
    if (v.isNull())
        return std::nullopt;
    if (v.isDate())
        return int64_t(v.asDate()->seconds);
    return v.toInt();
}

std::optional<double> ManagedObject::real(std::string_view key) const
{
    auto v = value(key);
    if (v.isNull())
        return std::nullopt;
    if (v.isDate())
        return v.asDate()->seconds;
    return v.toDouble();
}

std::optional<bool> ManagedObject::boolean(std::string_view key) const
{
    auto v = value(key);
    if (v.isNull())
        return std::nullopt;
    return v.toBool();
}

std::optional<Foundation::Date> ManagedObject::date(std::string_view key) const
{
    auto v = value(key);
    if (v.isDate())
        return v.asDate();
    if (v.isInteger() || v.isReal())
        return Foundation::Date { v.toDouble() };
    return std::nullopt;
}

std::shared_ptr<ManagedObject> ManagedObject::object(std::string_view key) const
{
    if (!m_context || !m_entity)
        return nullptr;
    auto index = m_entity->relationshipIndex(key);
    if (!index || m_entity->relationships()[*index].toMany)
        return nullptr;
    auto const& targets = relation(*index).targets;
    // A link can outlast its target's deletion, for example under NoAction, so a deleted target
    // reads as null here.
    if (targets.empty() || targets.front()->m_deleted)
        return nullptr;
    return targets.front()->shared_from_this();
}

ObjectList ManagedObject::objects(std::string_view key) const
{
    ObjectList result;
    if (!m_context || !m_entity)
        return result;
    auto index = m_entity->relationshipIndex(key);
    if (!index || !m_entity->relationships()[*index].toMany)
        return result;
    auto const& targets = relation(*index).targets;
    result.reserve(targets.size());
    for (auto* target : targets) {
        if (!target->m_deleted)
            result.push_back(target->shared_from_this());
    }
    return result;
}

// Changes this side alone; linkPair calls it once for each side. A to-one slot is overwritten, and
// a to-many list takes a target once.
void ManagedObject::rawAdd(size_t index, ManagedObject* target)
{
    auto& targets = relation(index).targets;
    if (!m_entity->relationships()[index].toMany)
        targets.assign(1, target);
    else if (std::find(targets.begin(), targets.end(), target) == targets.end())
        targets.push_back(target);
    m_changedRelations[index] = true;
    markUpdated();
}

void ManagedObject::rawRemove(size_t index, ManagedObject* target)
{
    auto& targets = relation(index).targets;
    std::erase(targets, target);
    m_changedRelations[index] = true;
    markUpdated();
}

void ManagedObject::linkPair(size_t index, ManagedObject* target)
{
    rawAdd(index, target);
    auto const& description = m_entity->relationships()[index];
    if (description.inverseRelationship)
        target->rawAdd(inverseIndex(description), this);
}

// The inverse side is marked changed too, so the save writes the link from whichever side stores
// it.
void ManagedObject::unlinkPair(size_t index, ManagedObject* target)
{
    rawRemove(index, target);
    auto const& description = m_entity->relationships()[index];
    if (description.inverseRelationship)
        target->rawRemove(inverseIndex(description), this);
}

// Finds the slot for a write, or nothing when the write must be refused. A null target skips the
// target test, which lets setObject clear a link and setObjects check the key by itself.
std::optional<size_t> ManagedObject::checkedRelationship(std::string_view key, bool toMany, ManagedObject const* target) const
{
    if (!m_context || !m_entity)
        return std::nullopt;
    auto index = m_entity->relationshipIndex(key);
    if (!index)
        return std::nullopt;
    auto const& description = m_entity->relationships()[*index];
    if (description.toMany != toMany)
        return std::nullopt;
    // Objects of one store never point at objects of another.
    if (target && (target->m_context != m_context || target->m_entity != description.destinationEntity))
        return std::nullopt;
    return index;
}

// Say A holds C in a to-many whose inverse is to-one, and B now adds C. C's inverse slot still
// names A, so the pair C and A is unlinked on both sides. Without this A would go on listing C
// after C's slot had been overwritten with B. A to-many inverse can hold several owners and needs
// no detaching.
void ManagedObject::detachFromPreviousOwner(size_t index, ManagedObject* target)
{
    auto const& description = m_entity->relationships()[index];
    auto const* inverse = description.inverseRelationship;
    if (!inverse || inverse->toMany)
        return;
    auto inverseAt = inverseIndex(description);
    auto const& current = target->relation(inverseAt).targets;
    if (!current.empty() && current.front() != this)
        target->unlinkPair(inverseAt, current.front());
}

bool ManagedObject::setObject(std::string_view key, std::shared_ptr<ManagedObject> const& target)
{
    auto index = checkedRelationship(key, false, target.get());
    if (!index)
        return false;
    auto const& targets = relation(*index).targets;
    // The pointer is copied out because unlinkPair erases it from the list that targets refers to.
    ManagedObject* old = targets.empty() ? nullptr : targets.front();
    // Setting the same target again, or null on an empty slot, succeeds without marking the object
    // updated.
    if (old == target.get())
        return true;
    if (old)
        unlinkPair(*index, old);
    if (target) {
        detachFromPreviousOwner(*index, target.get());
        linkPair(*index, target.get());
    }
    return true;
}

bool ManagedObject::addObject(std::string_view key, std::shared_ptr<ManagedObject> const& target)
{
    if (!target)
        return false;
    auto index = checkedRelationship(key, true, target.get());
    if (!index)
        return false;
    auto const& targets = relation(*index).targets;
    // A target already present counts as success and leaves both objects unmarked.
    if (std::find(targets.begin(), targets.end(), target.get()) != targets.end())
        return true;
    detachFromPreviousOwner(*index, target.get());
    linkPair(*index, target.get());
    return true;
}

bool ManagedObject::removeObject(std::string_view key, std::shared_ptr<ManagedObject> const& target)
{
    if (!target)
        return false;
    auto index = checkedRelationship(key, true, target.get());
    if (!index)
        return false;
    auto const& targets = relation(*index).targets;
    if (std::find(targets.begin(), targets.end(), target.get()) != targets.end())
        unlinkPair(*index, target.get());
    return true;
}

bool ManagedObject::setObjects(std::string_view key, ObjectList const& wanted)
{
    auto index = checkedRelationship(key, true, nullptr);
    if (!index)
        return false;
    // The whole list is checked before the first change, so a bad entry leaves the relationship as
    // it was.
    for (auto const& target : wanted) {
        if (!target || !checkedRelationship(key, true, target.get()))
            return false;
    }
    // This is a copy, because unlinkPair erases from the live list during the loop.
    auto current = relation(*index).targets;
    for (auto* target : current) {
        bool keep = std::any_of(wanted.begin(), wanted.end(), [&](auto const& w) { return w.get() == target; });
        if (!keep)
            unlinkPair(*index, target);
    }
    // Kept targets hold their place and new ones go to the end: from A, B, C with D, C, A wanted,
    // B is unlinked and D appended, giving A, C, D.
    for (auto const& target : wanted)
        addObject(key, target);
    return true;
}

}
