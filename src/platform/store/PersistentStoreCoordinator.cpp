#include "PersistentStoreCoordinator.h"

#include "SQLiteStore.h"

namespace Store {

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<Model const> model)
    : m_model(std::move(model))
{
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

bool PersistentStoreCoordinator::addSQLiteStore(std::string const& path, Options options)
{
    if (m_store || !m_model)
        return false;
    m_store = SQLiteStore::open(path, m_model, options.readOnly, &m_openFailure);
    return m_store != nullptr;
}

std::optional<Foundation::Dictionary> PersistentStoreCoordinator::metadataForStore(std::string const& path)
{
    return SQLiteStore::metadata(path);
}

}
