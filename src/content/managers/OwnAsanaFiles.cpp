#include "OwnAsanaFiles.h"

#include "AsanasManager.h"
#include "OptionsManager.h"
#include "ProgramsManager.h"

#include <Asana.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <pictures/KeptDecodes.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/StoredList.h>

#include <algorithm>
#include <cctype>
#include <limits>

using Foundation::FileSystem;
using Foundation::Paths;

namespace {

constexpr char ChangeKey[] = "Change";
constexpr char MarkKey[] = "Mark";
constexpr char AsanasKey[] = "Asanas";
constexpr char ProgramKey[] = "Program";
constexpr char FilesKey[] = "Files";
constexpr char NameKey[] = "Name";
constexpr char ReplacesKey[] = "Replaces";
// Several times the journal of the largest import a shared file may hold (a thousand asanas of four
// files each); anything larger was not written here.
constexpr uint64_t MaxJournalBytes = 1 << 20;

struct JournalNames {
    char const* file;
    char const* folder;
};

JournalNames namesOf(OwnAsanaFiles::Journal journal)
{
    if (journal == OwnAsanaFiles::Journal::Import)
        return { "SharedImportJournal.plist", ".SharedImportChange" };
    return { "OwnAsanaJournal.plist", ".OwnAsanaChange" };
}

std::string ownFolder() { return Asana::directoryPathToOwnAsanasResources(); }

// The journal's own folder in the own-asana folder: "new" holds the new files until they are put in
// place, "kept" the second names of the files they replace.
std::string changeFolder(OwnAsanaFiles::Journal journal)
{
    auto folder = ownFolder();
    return folder.empty() ? std::string() : Paths::join(folder, namesOf(journal).folder);
}

// Only plain, visible names are ever a place of the own-asana folder.
bool isPlaceName(std::string const& name) { return Foundation::Paths::isPlainName(name) && !name.starts_with("."); }

// The identifier of the asana a file of the own-asana folder belongs to, by the names the asana
// manager gives them; nothing for other names.
std::optional<std::string> ownerOf(std::string_view name)
{
    struct Form {
        std::string_view prefix;
        std::string_view suffix;
    };
    for (auto const& form : { Form { "photo_thumb_", ".jpg" }, Form { "photo_", ".jpg" }, Form { "asana_english_", ".caf" }, Form { "", ".mp4" } }) {
        if (name.size() <= form.prefix.size() + form.suffix.size() || !name.starts_with(form.prefix) || !name.ends_with(form.suffix))
            continue;
        auto identifier = name.substr(form.prefix.size(), name.size() - form.prefix.size() - form.suffix.size());
        if (Foundation::Digest::isUUID(identifier))
            return Foundation::Digest::uppercaseUUID(std::string(identifier));
    }
    return std::nullopt;
}

struct Entry {
    std::string name;
    bool replaces { false };
};

// Puts each replaced file back over its place (in the reverse order of the change) and removes the
// new files of places that held none; what a stopped run left half done comes out the same.
void takeBack(std::vector<Entry> const& entries, std::string const& folder, std::string const& change)
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto place = Paths::join(folder, it->name);
        auto kept = Paths::join(change, "kept/" + it->name);
        if (FileSystem::exists(kept)) {
            if (!FileSystem::move(kept, place))
                Foundation::Log::message("error: %@", "cannot put back " + place);
        } else if (!it->replaces) {
            FileSystem::remove(place);
        }
    }
}

// Puts each new file that is not in its place yet there.
void finish(std::vector<Entry> const& entries, std::string const& folder, std::string const& change)
{
    for (auto const& entry : entries) {
        auto fresh = Paths::join(change, "new/" + entry.name);
        if (FileSystem::exists(fresh) && !FileSystem::move(fresh, Paths::join(folder, entry.name)))
            Foundation::Log::message("error: %@", "cannot write " + entry.name);
    }
}

// The highest row number the own-asana store has given an asana so far (row numbers are never given
// twice): every asana made after this is higher.
int64_t highestAsanaRow(HXDataBaseManager& store)
{
    int64_t highest = 0;
    for (auto const& object : store.objectsWithName(Asana::EntityName).value_or(Store::ObjectList {}))
        highest = std::max(highest, object->objectID());
    return highest;
}

void removeTemporaries(std::string const& folder)
{
    for (auto const& name : FileSystem::list(folder)) {
        // Older versions made new files under hidden names beside their places (".<12 hex>.new"):
        // those go. The replaced files they kept aside (".old") stay, as one may be the only copy of
        // a picture and its place cannot be told.
        bool unplaced = name.size() == 17 && name.front() == '.' && name.ends_with(".new")
            && std::all_of(name.begin() + 1, name.begin() + 13, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        if (FileSystem::isTemporaryName(name) || unplaced)
            FileSystem::remove(Paths::join(folder, name));
    }
}

// A journal written before changes were journaled whole: it names the asanas of an import whose
// files were already in place. Which of the stored ones the import made cannot be told, so only
// files that no stored asana has are removed.
void settleEarlierJournal(Foundation::Value const& record)
{
    auto& manager = AsanasManager::manager();
    auto const& program = record[ProgramKey];
    auto const& list = record[AsanasKey];
    if (program.isString() && ProgramsManager::manager().ownProgramWithUUID(program.asString()))
        return;
    auto folder = ownFolder();
    for (auto const& identifier : list.isArray() ? list.asArray() : Foundation::Array {}) {
        if (!identifier.isString() || !Foundation::Digest::isUUID(identifier.asString()) || manager.asanaWithIdentifier(identifier.asString()))
            continue;
        for (char const* format : { "photo_%@.jpg", "photo_thumb_%@.jpg", "asana_english_%@.caf", "%@.mp4" })
            FileSystem::remove(Paths::join(folder, Foundation::Formatter::format(format, identifier.asString())));
    }
}

// False when the journal must stay for a later start (a store could not be read or written).
bool settleJournal(OwnAsanaFiles::Journal journal)
{
    auto path = OwnAsanaFiles::journalPath(journal);
    auto folder = ownFolder();
    auto change = changeFolder(journal);
    if (path.empty() || change.empty())
        return false;
    if (!FileSystem::exists(path)) {
        // New files of a change stopped before its journal was written, or replaced files of one
        // whose journal was already gone: never anything a stored asana still needs.
        FileSystem::remove(change);
        return true;
    }
    auto& asanas = AsanasManager::manager();
    auto* own = asanas.dbOwnManager();
    auto* ownContext = own ? own->managedObjectContext() : nullptr;
    if (!ownContext)
        return false;
    auto record = Foundation::StoredList::read(path, { Foundation::Value::Type::Dictionary, MaxJournalBytes, {} });
    if (!record) {
        // Never written so by this application, and set aside: the files its change kept aside go
        // back to their places, which are their own names.
        for (auto const& name : FileSystem::list(Paths::join(change, "kept"))) {
            if (isPlaceName(name))
                FileSystem::move(Paths::join(change, "kept/" + name), Paths::join(folder, name));
        }
        FileSystem::remove(change);
        // One that could not be set aside goes, or every start would meet it again.
        FileSystem::remove(path);
        return true;
    }
    auto const& token = (*record)[ChangeKey];
    if (!token.isString()) {
        settleEarlierJournal(*record);
        FileSystem::remove(path);
        return true;
    }

    std::set<std::string> created;
    auto const& list = (*record)[AsanasKey];
    for (auto const& identifier : list.isArray() ? list.asArray() : Foundation::Array {}) {
        if (identifier.isString() && Foundation::Digest::isUUID(identifier.asString()))
            created.insert(Foundation::Digest::uppercaseUUID(identifier.asString()));
    }
    auto const& mark = (*record)[MarkKey];
    int64_t highestBefore = mark.isInteger() ? mark.toInt() : std::numeric_limits<int64_t>::max();
    std::vector<Entry> entries;
    auto const& files = (*record)[FilesKey];
    for (auto const& file : files.isArray() ? files.asArray() : Foundation::Array {}) {
        auto const& name = file[NameKey];
        if (name.isString() && isPlaceName(name.asString()))
            entries.push_back({ name.asString(), file[ReplacesKey].isBool() && file[ReplacesKey].toBool() });
    }

    bool asanasSaved = ownContext->storedMetadata(OwnAsanaFiles::StoreChangeKey) == token.asString();
    bool complete = asanasSaved;
    auto const& program = (*record)[ProgramKey];
    if (program.isString()) {
        auto* programs = ProgramsManager::manager().dbManager();
        auto* programContext = programs ? programs->managedObjectContext() : nullptr;
        if (!programContext)
            return false;
        complete = programContext->storedMetadata(OwnAsanaFiles::StoreChangeKey) == token.asString();
    }
    if (complete) {
        finish(entries, folder, change);
    } else {
        if (asanasSaved && !created.empty()) {
            // Its asanas were stored and its program was not: they go, but only those the unit
            // made (numbered after its mark), whatever else the journal names.
            size_t removed = 0;
            for (auto const& identifier : created) {
                auto found = own->objects(Asana::EntityName, std::string("identifier ==[c] %@"), Store::Arguments { Store::Argument(identifier) },
                    std::nullopt, 0);
                for (auto const& asana : Store::objectsOfClass<Asana>(found.value_or(Store::ObjectList {}))) {
                    if (asana->isOwnAsana() && asana->objectID() > highestBefore) {
                        ownContext->deleteObject(*asana);
                        ++removed;
                    }
                }
            }
            Foundation::Log::message("an import that did not end is taken back (%@ asanas)", int64_t(removed));
            if (removed && !own->saveChanges("the asanas of an import that did not end"))
                return false;
        }
        // The files of an asana the change was to create are taken back only while no asana of that
        // identifier is stored: one that is was not the change's.
        std::erase_if(entries, [&](Entry const& entry) {
            auto owner = ownerOf(entry.name);
            return owner && created.contains(*owner) && asanas.asanaWithIdentifier(*owner);
        });
        takeBack(entries, folder, change);
    }
    FileSystem::remove(change);
    FileSystem::remove(path);
    return true;
}

}

OwnAsanaFiles::OwnAsanaFiles(Journal journal)
    : m_journal(journal)
{
}

OwnAsanaFiles::~OwnAsanaFiles()
{
    if (!m_settled)
        undo();
}

std::string OwnAsanaFiles::journalPath(Journal journal)
{
    auto folder = OptionsManager::manager().currentUserDirectory();
    return folder.empty() ? std::string() : Paths::join(folder, namesOf(journal).file);
}

OwnAsanaFiles::File* OwnAsanaFiles::prepare(std::string const& path)
{
    auto folder = ownFolder();
    auto name = Paths::lastComponent(path);
    if (m_begun || folder.empty() || Paths::deletingLastComponent(path) != folder || !isPlaceName(name)) {
        Foundation::Log::message("error: %@", "cannot write " + path);
        return nullptr;
    }
    m_settled = false;
    auto same = std::find_if(m_files.begin(), m_files.end(), [&name](File const& file) { return file.name == name; });
    if (same != m_files.end()) {
        *same = File {};
        same->name = name;
        return &*same;
    }
    m_files.emplace_back().name = name;
    return &m_files.back();
}

bool OwnAsanaFiles::write(std::string const& path, Foundation::Data bytes)
{
    auto* file = prepare(path);
    if (!file)
        return false;
    file->bytes = std::move(bytes);
    return true;
}

bool OwnAsanaFiles::move(std::string const& path, std::string const& from)
{
    auto* file = prepare(path);
    if (!file)
        return false;
    file->from = from;
    return true;
}

void OwnAsanaFiles::createsAsana(std::string const& identifier)
{
    if (Foundation::Digest::isUUID(identifier))
        m_createdAsanas.insert(Foundation::Digest::uppercaseUUID(identifier));
    m_settled = false;
}

void OwnAsanaFiles::createsProgram(std::string const& uuid)
{
    m_createdProgram = uuid;
    m_settled = false;
}

bool OwnAsanaFiles::putInPlace()
{
    if (m_begun)
        return false;
    m_begun = true;
    m_settled = false;
    // A change that moves no file and creates no asana is one save, whole by itself.
    if (m_files.empty() && m_createdAsanas.empty())
        return true;
    auto journal = journalPath(m_journal);
    auto folder = ownFolder();
    auto change = changeFolder(m_journal);
    auto* own = AsanasManager::manager().dbOwnManager();
    if (journal.empty() || change.empty() || !own) {
        Foundation::Log::message("error: cannot store the change of own asanas: no user is loaded");
        return false;
    }
    // Its token would be lost under this change's: an earlier change is settled first, at a start.
    if (FileSystem::exists(journalPath(Journal::Change)) || FileSystem::exists(journalPath(Journal::Import))) {
        Foundation::Log::message("error: cannot store the change of own asanas: an earlier change is not settled");
        return false;
    }
    if (!FileSystem::createDirectories(folder))
        Foundation::Log::message("dictionary creation error %@", folder);

    m_token = Foundation::Digest::uuidString();
    Foundation::Dictionary record { { ChangeKey, m_token } };
    if (!m_createdAsanas.empty()) {
        Foundation::Array identifiers;
        for (auto const& identifier : m_createdAsanas)
            identifiers.emplace_back(identifier);
        record.set(AsanasKey, std::move(identifiers));
        record.set(MarkKey, highestAsanaRow(*own));
    }
    if (m_createdProgram)
        record.set(ProgramKey, *m_createdProgram);
    Foundation::Array files;
    for (auto& file : m_files) {
        file.replaces = FileSystem::exists(Paths::join(folder, file.name));
        files.emplace_back(Foundation::Dictionary { { NameKey, file.name }, { ReplacesKey, file.replaces } });
    }
    record.set(FilesKey, std::move(files));
    if (!Foundation::Plist::writeFile(journal, Foundation::Value(std::move(record)), Foundation::Plist::Format::Binary)) {
        Foundation::Log::message("error: cannot store the change of own asanas: its journal cannot be written");
        FileSystem::remove(journal);
        return false;
    }
    m_journaled = true;

    // From here on the journal names everything that moves.
    auto fail = [this](std::string const& what) {
        Foundation::Log::message("error: %@", what);
        undo();
        return false;
    };
    FileSystem::remove(change);
    if (!FileSystem::createDirectories(Paths::join(change, "new")) || !FileSystem::createDirectories(Paths::join(change, "kept")))
        return fail("cannot write into " + folder);
    for (auto& file : m_files) {
        auto fresh = Paths::join(change, "new/" + file.name);
        bool made = file.bytes ? FileSystem::writeFileAtomically(fresh, *file.bytes) : FileSystem::move(file.from, fresh);
        file.bytes.reset();
        if (!made)
            return fail("cannot write " + Paths::join(folder, file.name));
    }
    for (auto const& file : m_files) {
        auto place = Paths::join(folder, file.name);
        auto kept = Paths::join(change, "kept/" + file.name);
        // The replaced file gets its second name first, so its place always holds a whole file;
        // where names cannot be shared it is moved aside.
        if (file.replaces && !FileSystem::link(place, kept) && !FileSystem::move(place, kept))
            return fail("cannot replace " + place);
        if (!FileSystem::move(Paths::join(change, "new/" + file.name), place))
            return fail("cannot write " + place);
        // A picture's decode kept for the views goes with the picture it was made from.
        Pictures::KeptDecodes::forget(place);
    }
    return true;
}

void OwnAsanaFiles::markNextSave(HXDataBaseManager& store) const
{
    if (!m_journaled)
        return;
    if (auto* context = store.managedObjectContext())
        context->setMetadataForNextSave(StoreChangeKey, m_token);
}

void OwnAsanaFiles::settle(bool finished)
{
    if (m_journaled) {
        auto change = changeFolder(m_journal);
        if (!finished) {
            std::vector<Entry> entries;
            for (auto const& file : m_files)
                entries.push_back({ file.name, file.replaces });
            takeBack(entries, ownFolder(), change);
        }
        FileSystem::remove(change);
        FileSystem::remove(journalPath(m_journal));
    }
    m_files.clear();
    m_createdAsanas.clear();
    m_createdProgram.reset();
    m_journaled = false;
    m_settled = true;
}

void OwnAsanaFiles::keep()
{
    settle(true);
}

void OwnAsanaFiles::undo()
{
    settle(false);
}

void OwnAsanaFiles::leaveForNextStart()
{
    m_files.clear();
    m_journaled = false;
    m_settled = true;
}

void OwnAsanaFiles::finishStoppedChanges()
{
    auto user = OptionsManager::manager().currentUserDirectory();
    if (user.empty() || !AsanasManager::manager().dbOwnManager())
        return;
    // Only a journal's settling changes stored asanas, so only then are the cached ones dropped.
    bool journaled = FileSystem::exists(journalPath(Journal::Change)) || FileSystem::exists(journalPath(Journal::Import));
    bool settled = settleJournal(Journal::Change);
    settled = settleJournal(Journal::Import) && settled;
    if (!settled)
        Foundation::Log::message("error: a change of own asanas that a stopped run left is settled at a later start");
    removeTemporaries(user);
    removeTemporaries(ownFolder());
    if (journaled)
        AsanasManager::manager().resetAsanas();
}
