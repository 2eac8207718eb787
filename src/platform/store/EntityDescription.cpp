/*
 * Builds the description of one entity and answers lookups on it. The two add methods append in
 * call order and return the entity itself, so declarations can be chained. The index lookups give
 * the position in that order, which ManagedObject uses as the slot of a value or relationship.
 * versionHash derives its fingerprint from the same lists.
 */
#include "EntityDescription.h"

#include "ManagedObject.h"

#include <algorithm>
#include <cstdio>

namespace Store {

EntityDescription::EntityDescription(std::string name)
    : m_name(std::move(name))
{
}

EntityDescription& EntityDescription::addAttribute(std::string name, AttributeType type)
{
    m_attributes.push_back({ std::move(name), type });
    return *this;
}

// The pointers destinationEntity and inverseRelationship stay null here. A later call can move the
// vector's elements, so a pointer to a RelationshipDescription holds only until the next one is
// added.
EntityDescription& EntityDescription::addRelationship(
    std::string name, std::string destination, std::string inverse, bool toMany, DeleteRule rule)
{
    RelationshipDescription relationship;
    relationship.name = std::move(name);
    relationship.destination = std::move(destination);
    relationship.inverse = std::move(inverse);
    relationship.toMany = toMany;
    relationship.deleteRule = rule;
    m_relationships.push_back(std::move(relationship));
    return *this;
}

// A factory that returns null falls back to a plain ManagedObject, so callers get an object either
// way.
std::shared_ptr<ManagedObject> EntityDescription::makeObject() const
{
    if (m_factory) {
        if (auto object = m_factory())
            return object;
    }
    return std::make_shared<ManagedObject>();
}

// With two attributes of the same name the first one wins.
std::optional<size_t> EntityDescription::attributeIndex(std::string_view name) const
{
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        if (m_attributes[i].name == name)
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> EntityDescription::relationshipIndex(std::string_view name) const
{
    for (size_t i = 0; i < m_relationships.size(); ++i) {
        if (m_relationships[i].name == name)
            return i;
    }
    return std::nullopt;
}

AttributeDescription const* EntityDescription::attribute(std::string_view name) const
{
    auto index = attributeIndex(name);
    return index ? &m_attributes[*index] : nullptr;
}

RelationshipDescription const* EntityDescription::relationship(std::string_view name) const
{
    auto index = relationshipIndex(name);
    return index ? &m_relationships[*index] : nullptr;
}

std::string EntityDescription::versionHash() const
{
    // The hash covers what decides the stored layout, in a fixed order, so declaring the same
    // attributes in another order does not count as a new version.
    std::vector<std::string> parts;
    // An Integer attribute named age gives "a:age:1". The number is the position in AttributeType,
    // so reordering the enumerators changes the hashes.
    for (auto const& attribute : m_attributes)
        parts.push_back("a:" + attribute.name + ":" + std::to_string(int(attribute.type)));
    // The delete rule is left out, so changing it keeps the hash.
    for (auto const& relationship : m_relationships)
        parts.push_back("r:" + relationship.name + ":" + relationship.destination + ":" + relationship.inverse + ":"
            + (relationship.toMany ? "n" : "1"));
    std::sort(parts.begin(), parts.end());
    std::string text = "e:" + m_name;
    for (auto const& part : parts)
        text += "\n" + part;

    // Two independent FNV-1a runs give a 128-bit fingerprint; this is an identity check, not security.
    uint64_t h1 = 0xcbf29ce484222325ULL;
    uint64_t h2 = 0x84222325cbf29ce4ULL;
    for (unsigned char c : text) {
        h1 = (h1 ^ c) * 0x100000001b3ULL;
        h2 = (h2 ^ (c + 0x5bu)) * 0x100000001b3ULL;
    }
    // Two 64-bit numbers at 16 hex digits make 32 characters, plus the terminator.
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "%016llx%016llx", (unsigned long long)h1, (unsigned long long)h2);
    return buffer;
}

}
