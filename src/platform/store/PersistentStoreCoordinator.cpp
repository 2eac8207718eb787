/*
 * Opens one SQLite store for a model and, where the options allow, puts a new store in place of a
 * damaged one. Damage found while opening goes straight to replaceDamagedFile(); damage met later
 * comes in through replaceDamagedStore(), which closes the open store first. Both rely on the path
 * and options kept by addSQLiteStore().
 */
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
    // Kept before the open, because replaceDamagedFile() needs both when this open fails on
    // damage.
    m_path = path;
    m_options = std::move(options);
    SQLiteStore::Refusal refusal;
    m_store = SQLiteStore::open(path, m_model, m_options.readOnly, &m_openFailure, &refusal);
    m_notReadable = refusal.notReadable;
    if (!m_store && !refusal.damage.empty())
        replaceDamagedFile(refusal.damage, refusal.notAFile);
    return m_store != nullptr;
}

bool PersistentStoreCoordinator::replaceDamagedStore(std::string const& damage)
{
    if (!m_store || m_store->isReadOnly() || damage.empty() || !m_options.setAsideDamaged || m_options.readOnly)
        return false;
    // Closed as it stands: its log goes aside with it, as it was.
    m_store->leaveFileAsItIs();
    m_store.reset();
    if (replaceDamagedFile(damage, false))
        return true;
    // Left where it was: the old store again, which refuses what it refused before.
    if (!m_store)
        m_store = SQLiteStore::open(m_path, m_model, m_options.readOnly, &m_openFailure);
    return false;
}

bool PersistentStoreCoordinator::replaceDamagedFile(std::string const& damage, bool notAFile)
{
    if (!m_options.setAsideDamaged || m_options.readOnly)
        return false;
    std::optional<SetAside> aside;
    if (m_options.discardDamaged) {
        // Discarding leaves aside empty, so the observer is not called and m_setAside stays as it
        // was.
        if (!SQLiteStore::discard(m_path, damage))
            return false;
    } else if (auto moved = SQLiteStore::setAside(m_path, damage)) {
        aside = SetAside { *moved, damage, notAFile };
    } else {
        return false;
    }
    m_openFailure = 0;
    m_store = SQLiteStore::open(m_path, m_model, false, &m_openFailure);
    // The old file has already been moved by now, so the move is recorded and reported even when
    // the new store could not be opened.
    if (aside) {
        m_setAside = aside;
        if (m_options.setAsideObserver)
            m_options.setAsideObserver(*aside);
    }
    return m_store != nullptr;
}

std::optional<Foundation::Dictionary> PersistentStoreCoordinator::metadataForStore(std::string const& path)
{
    return SQLiteStore::metadata(path);
}

}
