#include "ImportUnit.h"

#include "AsanasManager.h"
#include "ProgramsManager.h"

#include <Asana.h>
#include <Program.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using Foundation::FileSystem;

namespace {

// Room held on the user's disk while a unit is saved. A save that fails for want of room gives it
// back, and the asanas already stored can then always be taken back at once (a deletion writes to
// the store too). A disk without that room refuses the unit before anything is stored.
class Reserve {
public:
    explicit Reserve(std::string path) : m_path(std::move(path)) { }
    ~Reserve() { release(); }
    bool hold(uint64_t bytes)
    {
        int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        m_held = true;
        bool held = posix_fallocate(fd, 0, off_t(bytes)) == 0;
        ::close(fd);
        return held;
    }
    void release()
    {
        if (m_held)
            FileSystem::remove(m_path);
        m_held = false;
    }

private:
    std::string m_path;
    bool m_held { false };
};

uint64_t reserveFor(size_t asanas)
{
    return std::min<uint64_t>((256ull << 10) + uint64_t(asanas) * (8ull << 10), 16ull << 20);
}

void dropUnsaved(HXDataBaseManager* manager)
{
    if (auto* context = manager ? manager->managedObjectContext() : nullptr)
        context->rollback();
}

}

ImportUnit::ImportUnit()
{
    AsanasManager::manager().prepareOwnLevelsAndPositionTypes();
}

ImportUnit::~ImportUnit()
{
    if (m_open)
        rollback();
}

std::string ImportUnit::journalPath()
{
    return OwnAsanaFiles::journalPath(OwnAsanaFiles::Journal::Import);
}

std::shared_ptr<Asana> ImportUnit::addOwnAsana(AsanaInfo const& info)
{
    if (m_failed || !m_open)
        return nullptr;
    auto& manager = AsanasManager::manager();
    auto asana = manager.insertOwnAsanaWithAsanaInfo(info, m_files);
    if (!asana) {
        // A refused identifier is that record's fault; anything else leaves the store half made.
        if (!info.identifier || Foundation::Digest::isUUID(*info.identifier))
            m_failed = true;
        else
            dropUnsaved(manager.dbOwnManager());
        return nullptr;
    }
    m_made.emplace_back(asana, info);
    return asana;
}

std::shared_ptr<Program> ImportUnit::addProgram(std::string const& name, std::vector<EditItem> const& items, std::string const& uuid,
    bool facebookRewarded)
{
    if (m_failed || !m_open || m_program)
        return nullptr;
    auto program = ProgramsManager::manager().insertMyProgramWithName(name, items, uuid);
    if (!program) {
        m_failed = true;
        return nullptr;
    }
    if (facebookRewarded)
        program->setFacebookRewarded(true);
    m_program = program;
    return program;
}

bool ImportUnit::commit()
{
    if (!m_open)
        return false;
    if (m_failed) {
        rollback();
        return false;
    }
    auto& asanas = AsanasManager::manager();
    auto& programs = ProgramsManager::manager();
    auto journal = journalPath();
    Reserve reserve(journal.empty() ? std::string() : journal + ".room");
    if (journal.empty() || !reserve.hold(reserveFor(m_made.size()))) {
        Foundation::Log::message("error: cannot save the import: no room on the disk");
        rollback();
        return false;
    }
    if (m_program && m_program->uuid() && !m_made.empty())
        m_files.createsProgram(*m_program->uuid());
    // The journal is written before the first file moves, so a run that ends anywhere from here on
    // leaves nothing that it does not name.
    if (!m_files.putInPlace()) {
        Foundation::Log::message("error: cannot save the import: its files cannot be put in place");
        rollback();
        return false;
    }
    for (auto const& [asana, info] : m_made)
        asanas.setDurationOfOwnAsana(*asana, info);
    if (!m_made.empty()) {
        auto* store = asanas.dbOwnManager();
        if (store)
            m_files.markNextSave(*store);
        if (!store || !store->saveChanges("the asanas of a shared file")) {
            rollback();
            return false;
        }
    }
    if (m_program) {
        auto* store = programs.dbManager();
        if (store)
            m_files.markNextSave(*store);
        if (!store || !store->saveChanges("the program of a shared file")) {
            m_open = false;
            reserve.release();
            dropUnsaved(store);
            // What could not be taken back now is taken back at the next start.
            if (takeBackStoredAsanas())
                m_files.undo();
            else
                m_files.leaveForNextStart();
            asanas.resetAsanas();
            return false;
        }
    }
    m_open = false;
    m_files.keep();
    asanas.resetAsanas();
    if (m_program)
        programs.postMyProgramAdded(m_program);
    return true;
}

bool ImportUnit::takeBackStoredAsanas()
{
    auto& manager = AsanasManager::manager();
    auto* store = manager.dbOwnManager();
    auto* context = store ? store->managedObjectContext() : nullptr;
    if (!context)
        return m_made.empty();
    for (auto const& [made, info] : m_made) {
        auto asana = manager.asanaWithIdentifier(made->identifier().value_or(std::string()));
        if (asana && asana->isOwnAsana())
            context->deleteObject(*asana);
    }
    return store->saveChanges("the asanas of a shared file that could not be stored whole");
}

void ImportUnit::rollback()
{
    m_open = false;
    dropUnsaved(AsanasManager::manager().dbOwnManager());
    dropUnsaved(ProgramsManager::manager().dbManager());
    m_files.undo();
    AsanasManager::manager().resetAsanas();
}

void ImportUnit::recover()
{
    auto journal = journalPath();
    if (journal.empty())
        return;
    // Room a stopped run held is given back.
    FileSystem::remove(journal + ".room");
    OwnAsanaFiles::finishStoppedChanges();
}
