#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Store {

class ManagedObject;

// Storage kinds of an attribute. Every attribute is optional: a value never set reads as null.
enum class AttributeType { String, Integer, Real, Boolean, Date };

enum class DeleteRule {
    Nullify, // the objects on the other side forget the deleted one
    Cascade, // the objects on the other side are deleted too
    Deny,    // the save fails while the relationship still holds objects
    NoAction // nothing is touched; the other side may keep a stale reference
};

struct AttributeDescription {
    std::string name;
    AttributeType type { AttributeType::String };
};

struct RelationshipDescription {
    std::string name;
    std::string destination;
    std::string inverse; // empty when the relationship has none
    bool toMany { false };
    DeleteRule deleteRule { DeleteRule::Nullify };

    // Filled in when the model is finished.
    class EntityDescription const* destinationEntity { nullptr };
    RelationshipDescription const* inverseRelationship { nullptr };
};

// One entity of a model: its attributes, its relationships and the class its objects are made of.
class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    explicit EntityDescription(std::string name);

    std::string const& name() const { return m_name; }

    EntityDescription& addAttribute(std::string name, AttributeType type);
    EntityDescription& addRelationship(std::string name, std::string destination, std::string inverse, bool toMany,
        DeleteRule rule = DeleteRule::Nullify);

    // Objects of this entity are made by the factory, so a fetch hands out the entity's own subclass.
    void setFactory(Factory factory) { m_factory = std::move(factory); }
    template<typename T>
    void setClass()
    {
        m_factory = [] { return std::make_shared<T>(); };
    }
    std::shared_ptr<ManagedObject> makeObject() const;

    std::vector<AttributeDescription> const& attributes() const { return m_attributes; }
    std::vector<RelationshipDescription> const& relationships() const { return m_relationships; }
    std::optional<size_t> attributeIndex(std::string_view name) const;
    std::optional<size_t> relationshipIndex(std::string_view name) const;
    AttributeDescription const* attribute(std::string_view name) const;
    RelationshipDescription const* relationship(std::string_view name) const;

    // A fingerprint of the entity's stored shape; equal hashes mean the same table layout.
    std::string versionHash() const;

private:
    friend class Model;
    std::string m_name;
    std::vector<AttributeDescription> m_attributes;
    std::vector<RelationshipDescription> m_relationships;
    Factory m_factory;
};

}
