#pragma once

#include "EntityDescription.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Store {

// An object model described in code. Build it with addEntity and the entities' add calls, then
// call finish(), which resolves destinations and inverses; a model is used only once finished.
class Model {
public:
    Model() = default;
    Model(Model const&) = delete;
    Model& operator=(Model const&) = delete;

    EntityDescription& addEntity(std::string name);

    // Resolves relationship destinations and inverses and checks every name. False (and the model
    // stays unusable) when a name is not a plain identifier, a destination is missing or an inverse
    // does not point back.
    bool finish();
    bool isFinished() const { return m_finished; }

    EntityDescription const* entity(std::string_view name) const;
    std::vector<std::unique_ptr<EntityDescription>> const& entities() const { return m_entities; }

    // Entity name -> version hash, the table a store's metadata keeps under "NSStoreModelVersionHashes".
    std::map<std::string, std::string> entityVersionHashes() const;

private:
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    bool m_finished { false };
};

// Plain identifiers only: entity, attribute and relationship names become table and column names.
bool isPlainIdentifier(std::string_view name);

}
