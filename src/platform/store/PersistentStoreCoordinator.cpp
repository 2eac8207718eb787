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
    std::string damage;
    m_store = SQLiteStore::open(path, m_model, options.readOnly, &m_openFailure, &damage);
    if (!m_store && !damage.empty() && options.setAsideDamaged && !options.readOnly) {
        if (auto aside = SQLiteStore::setAside(path, damage)) {
            m_setAside = SetAside { *aside, damage };
            m_openFailure = 0;
            m_store = SQLiteStore::open(path, m_model, false, &m_openFailure);
        }
    }
    return m_store != nullptr;
}

std::optional<Foundation::Dictionary> PersistentStoreCoordinator::metadataForStore(std::string const& path)
{
    return SQLiteStore::metadata(path);
}

}
