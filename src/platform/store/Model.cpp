/*
 * Holds the entities of an object model and links their relationships to one another. Entities are
 * added first; finish() then checks the names and resolves destinations and inverses by name
 * through entity(). Adding an entity clears the finished state, so finish() has to run again
 * afterwards.
 */
#include "Model.h"

#include <set>

namespace Store {

bool isPlainIdentifier(std::string_view name)
{
    if (name.empty() || name.size() > 128)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        // A digit is accepted only after the first character: "a1" passes, "1a" does not.
        if (!letter && !(digit && i > 0))
            return false;
    }
    // Our own bookkeeping columns and tables start with "Z_".
    return name.substr(0, 2) != "Z_";
}

EntityDescription& Model::addEntity(std::string name)
{
    m_finished = false;
    // Growing the vector moves only the pointers, so references returned by earlier calls stay
    // valid.
    m_entities.push_back(std::make_unique<EntityDescription>(std::move(name)));
    return *m_entities.back();
}

bool Model::finish()
{
    m_finished = false;
    std::set<std::string> entityNames;
    for (auto const& entity : m_entities) {
        if (!isPlainIdentifier(entity->name()) || !entityNames.insert(entity->name()).second)
            return false;
        // One set serves attributes and relationships, so the two cannot share a name within an
        // entity.
        std::set<std::string> propertyNames;
        for (auto const& attribute : entity->m_attributes) {
            if (!isPlainIdentifier(attribute.name) || !propertyNames.insert(attribute.name).second)
                return false;
        }
        for (auto const& relationship : entity->m_relationships) {
            if (!isPlainIdentifier(relationship.name) || !propertyNames.insert(relationship.name).second)
                return false;
        }
    }
    for (auto const& entity : m_entities) {
        for (auto& relationship : entity->m_relationships) {
            auto const* destination = this->entity(relationship.destination);
            if (!destination)
                return false;
            relationship.destinationEntity = destination;
            relationship.inverseRelationship = nullptr;
            if (relationship.inverse.empty())
                continue;
            auto const* inverse = destination->relationship(relationship.inverse);
            // Both sides must name each other: if A.items gives B.owner as its inverse, B.owner
            // must have destination A and inverse items.
            if (!inverse || inverse->destination != entity->name() || inverse->inverse != relationship.name)
                return false;
            relationship.inverseRelationship = inverse;
        }
    }
    m_finished = true;
    return true;
}

EntityDescription const* Model::entity(std::string_view name) const
{
    for (auto const& entity : m_entities) {
        if (entity->name() == name)
            return entity.get();
    }
    return nullptr;
}

std::map<std::string, std::string> Model::entityVersionHashes() const
{
    std::map<std::string, std::string> hashes;
    for (auto const& entity : m_entities)
        hashes[entity->name()] = entity->versionHash();
    return hashes;
}

}
