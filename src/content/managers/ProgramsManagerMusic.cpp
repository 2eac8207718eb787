// Practice logs, playlists and tracks: operations of ProgramsManager.
#include "ProgramsManager.h"

#include "OptionsManager.h"

#include <Playlist.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramLog.h>
#include <Track.h>
#include <data/HXDataBaseManager.h>
#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Plist.h>
#include <foundation/Strings.h>
#include <helpers/HXNSDateAdditions.h>
#include <helpers/HXNSStringAdditions.h>
#include <media/MusicLibrary.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

constexpr char const* PlaylistMapFileName = "playlists.archive";

// An unset flag counts as no, so a playlist without the internal flag is treated as the user's
// own.
bool isYes(std::optional<bool> const& flag)
{
    return flag.value_or(false);
}

// A missing store and a failed fetch both give an empty list; userPlaylists() does its own fetch
// because it has to tell them apart from having no playlists.
template<typename T>
std::vector<std::shared_ptr<T>> fetchAll(HXDataBaseManager* manager, std::optional<std::vector<Store::SortDescriptor>> sort = std::nullopt)
{
    if (!manager)
        return {};
    auto found = manager->objects(T::EntityName, std::shared_ptr<Store::Predicate const>(), sort, 0);
    return Store::objectsOfClass<T>(found.value_or(Store::ObjectList {}));
}

}

// The map is one file for the device: each user playlist's songs by their persistent identifiers,
// keyed by the playlist's identifier in decimal.
void ProgramsManager::savePlaylistMap()
{
    // A map that was never loaded holds no changes, so there is nothing to write.
    if (!m_playlistByIdDictionary)
        return;
    Foundation::Dictionary root;
    for (auto const& [identifier, songs] : *m_playlistByIdDictionary) {
        Foundation::Array list;
        for (auto song : songs)
            list.emplace_back(static_cast<int64_t>(song));
        root.set(std::to_string(identifier), std::move(list));
    }
    // The whole map is written each time. A failure is only logged; the map in memory keeps the
    // change, and the next save tries to write it again.
    if (!Foundation::Plist::writeFile(HXNSStringAdditions::addLibraryPath(PlaylistMapFileName), root, Foundation::Plist::Format::Binary))
        Foundation::Log::message("error: cannot write %@", std::string(PlaylistMapFileName));
}

// Reads the file on first use and then serves the map from memory. The reference can be changed,
// and whoever changes it must call savePlaylistMap() to keep the change.
std::map<int64_t, std::vector<uint64_t>>& ProgramsManager::playlistMap()
{
    if (!m_playlistByIdDictionary) {
        // Created before reading, so a missing or unreadable file leaves an empty map and is not
        // read again on each call.
        m_playlistByIdDictionary.emplace();
        auto stored = Foundation::Plist::readFile(HXNSStringAdditions::addLibraryPath(PlaylistMapFileName));
        if (stored && stored->isDictionary()) {
            for (auto const& [key, songs] : stored->asDictionary()) {
                // Entries of another shape are skipped one by one, so a damaged entry does not
                // cost the others.
                if (key.empty() || !songs.isArray())
                    continue;
                std::vector<uint64_t> identifiers;
                for (auto const& song : songs.asArray()) {
                    if (song.isInteger() && song.toInt() > 0)
                        identifiers.push_back(static_cast<uint64_t>(song.toInt()));
                }
                (*m_playlistByIdDictionary)[Foundation::leadingInteger(key)] = std::move(identifiers);
            }
        }
    }
    return *m_playlistByIdDictionary;
}

// Makes a copy of a built-in playlist in the user's store, so that a program of that store can
// refer to it. Only the first track is copied. Nothing is saved here; the caller does that
// together with its own change.
std::shared_ptr<Playlist> ProgramsManager::duplicateOfInternalPlaylist(std::shared_ptr<Playlist> const& source)
{
    if (!source || !m_dbManager)
        return nullptr;
    auto copy = std::dynamic_pointer_cast<Playlist>(m_dbManager->insertObjectWithName(Playlist::EntityName));
    if (!copy)
        return nullptr;
    // The copy keeps identifier, title and internal flag, so internalPlaylists() still lists it as
    // built-in and, by its title, puts it in place of the catalogue's one.
    copy->setIdentifier(source->identifier());
    copy->setTitle(source->title());
    copy->setIsInternal(source->isInternal());
    auto tracks = source->tracks();
    if (!tracks.empty()) {
        if (auto track = std::dynamic_pointer_cast<Track>(m_dbManager->insertObjectWithName(Track::EntityName))) {
            track->setFileName(tracks.front()->fileName());
            track->setTitle(tracks.front()->title());
            track->setPosition(tracks.front()->position());
            copy->addTracksObject(track);
        }
    }
    return copy;
}

// Looks only at the first track of each built-in playlist. A name is listed when the track has no
// path or no file exists there; a track without a file name is passed over.
std::vector<std::string> ProgramsManager::trackFilenamesToDownload()
{
    std::vector<std::string> names;
    for (auto const& playlist : internalPlaylists()) {
        auto tracks = playlist->tracks();
        if (tracks.empty())
            continue;
        auto path = tracks.front()->filePath();
        auto name = tracks.front()->fileName();
        if (name && (!path || !Foundation::FileSystem::exists(*path)))
            names.push_back(*name);
    }
    return names;
}

// Merges the built-in playlists of both stores by title, each title once, in the order in which
// the titles were first met.
std::vector<std::shared_ptr<Playlist>> ProgramsManager::internalPlaylists()
{
    std::vector<std::pair<std::string, std::shared_ptr<Playlist>>> byTitle;
    auto enter = [&](HXDataBaseManager* store) {
        for (auto const& playlist : fetchAll<Playlist>(store, std::vector<Store::SortDescriptor> { { "identifier" } })) {
            if (!isYes(playlist->isInternal()))
                continue;
            auto title = playlist->title().value_or(std::string());
            auto found = std::find_if(byTitle.begin(), byTitle.end(), [&](auto const& entry) { return entry.first == title; });
            // A later playlist takes the place of an earlier one with the same title and keeps its
            // position. With A and B in the catalogue and B and C in the user's store, the result
            // is A, the user's B, C.
            if (found != byTitle.end())
                found->second = playlist;
            else
                byTitle.emplace_back(title, playlist);
        }
    };
    // The catalogue must go first: the second store wins on equal titles, and that has to be the
    // user's.
    enter(m_dbQRManager.get());
    enter(m_dbManager.get());
    std::vector<std::shared_ptr<Playlist>> list;
    for (auto& entry : byTitle)
        list.push_back(std::move(entry.second));
    return list;
}

// No value means that the store is missing or the fetch failed; an empty list means that the user
// has no playlists.
std::optional<std::vector<std::shared_ptr<Playlist>>> ProgramsManager::userPlaylists()
{
    if (!m_dbManager)
        return std::nullopt;
    auto found = m_dbManager->objects(Playlist::EntityName, std::shared_ptr<Store::Predicate const>(),
        std::vector<Store::SortDescriptor> { { "title" } }, 0);
    if (!found)
        return std::nullopt;
    std::vector<std::shared_ptr<Playlist>> list;
    for (auto& playlist : Store::objectsOfClass<Playlist>(*found)) {
        if (!isYes(playlist->isInternal()))
            list.push_back(std::move(playlist));
    }
    return list;
}

// No value means that the map has no entry for the identifier, unlike an entry whose song list is
// empty.
std::optional<Media::MediaItemCollection> ProgramsManager::itemCollectionWithPlaylistID(int64_t identifier)
{
    auto const& map = playlistMap();
    auto found = map.find(identifier);
    if (found == map.end())
        return std::nullopt;
    // Songs removed from the library since are left out, but their identifiers stay in the map.
    return Media::MusicLibrary::defaultLibrary().collectionWithPersistentIDs(found->second);
}

// Searches the catalogue only; a playlist kept just in the user's store is not found here.
std::shared_ptr<Playlist> ProgramsManager::playlistWithID(int64_t identifier)
{
    for (auto const& playlist : fetchAll<Playlist>(m_dbQRManager.get())) {
        if (playlist->identifier() == identifier)
            return playlist;
    }
    return nullptr;
}

int64_t ProgramsManager::newPlaylistIdentifier()
{
    // Milliseconds of the moment of creation, moved on past every identifier in use: the map is shared
    // by every user of the device, so an identifier must not repeat one of another user either.
    auto candidate = static_cast<int64_t>(std::floor(Foundation::DateSource::now().seconds * 1000.0));
    // The map covers playlists of other users, whose stores are not open here; the two stores
    // cover playlists that have no entry in the map.
    auto const& map = playlistMap();
    auto taken = [&](int64_t identifier) {
        if (map.count(identifier))
            return true;
        for (auto* store : { m_dbManager.get(), m_dbQRManager.get() }) {
            for (auto const& playlist : fetchAll<Playlist>(store)) {
                if (playlist->identifier() == identifier)
                    return true;
            }
        }
        return false;
    };
    // Steps by one until free: if 1000 and 1001 are taken, the result is 1002. Two playlists made
    // in the same millisecond thus still differ.
    while (taken(candidate))
        ++candidate;
    return candidate;
}

// Stores a user playlist and then its songs, which live in the map and not in the store. Null
// means that the playlist was not stored, and the map is then unchanged.
std::shared_ptr<Playlist> ProgramsManager::addPlaylistWithName(std::string const& title, Media::MediaItemCollection const& collection)
{
    if (!m_dbManager)
        return nullptr;
    auto identifier = newPlaylistIdentifier();
    auto playlist = std::dynamic_pointer_cast<Playlist>(m_dbManager->insertObjectWithName(Playlist::EntityName));
    if (!playlist)
        return nullptr;
    playlist->setIdentifier(identifier);
    playlist->setTitle(title);
    playlist->setIsInternal(false);
    if (!m_dbManager->saveChanges("a new playlist"))
        return nullptr;
    // The songs are kept only once the playlist itself is stored.
    playlistMap()[identifier] = collection.persistentIDs();
    savePlaylistMap();
    return playlist;
}

// Replaces the songs of a user playlist. Built-in playlists are refused, and so are those without
// an identifier, since the map has no key for them.
bool ProgramsManager::updatePlaylist(std::shared_ptr<Playlist> const& playlist, Media::MediaItemCollection const& collection)
{
    if (!playlist || isYes(playlist->isInternal()) || !playlist->identifier() || !m_dbManager)
        return false;
    auto identifier = *playlist->identifier();
    // The caller may have renamed the playlist just before.
    if (!m_dbManager->saveChanges("a playlist"))
        return false;
    playlistMap()[identifier] = collection.persistentIDs();
    savePlaylistMap();
    return true;
}

bool ProgramsManager::removePlaylist(std::shared_ptr<Playlist> const& playlist)
{
    if (!playlist || !m_dbManager)
        return false;
    // The identifier is taken before the removal, while the playlist can still be read. It stays
    // unset for a built-in playlist, whose songs are not in the map.
    std::optional<int64_t> songs;
    if (!isYes(playlist->isInternal()) && playlist->identifier())
        songs = playlist->identifier();
    if (!m_dbManager->removeObjectAndSave(playlist, "the removal of a playlist"))
        return false;
    // The songs go only after the store has accepted the removal, so a refused removal leaves the
    // playlist with its songs.
    if (songs) {
        playlistMap().erase(*songs);
        savePlaylistMap();
    }
    return true;
}

// Gathers all that a log needs into plain values, so that a practice can be kept outside the store
// and logged later. The program must not be null; both callers check this first.
PendingPracticeLogs::Practice ProgramsManager::practiceOf(std::shared_ptr<Program> const& program, int64_t duration, Foundation::Date date)
{
    PendingPracticeLogs::Practice practice;
    practice.name = program->localizedName();
    // A program without an identifier gets the text for individual programs. One found in the
    // catalogue gets the title of its first level, and for the rest the level title is left as it
    // was created.
    if (!program->identifier()) {
        practice.levelTitle = Foundation::Strings::localized("DayStatisticIndividual", "Localizable");
    } else if (auto source = quickReceiptProgramWithIdentifier(*program->identifier())) {
        auto levels = source->levels();
        if (!levels.empty()) {
            auto identifier = levels.front()->identifier().value_or(0);
            // Only levels 1 to 5 get a title: level 3 leads to the key "Level_3", while a missing
            // identifier reads as 0 and is passed over.
            if (identifier >= 1 && identifier <= 5)
                practice.levelTitle = Foundation::Strings::localized("Level_" + std::to_string(identifier), "Localizable_Programs");
        }
    }
    practice.duration = duration;
    practice.date = date;
    // Both are kept so that recordPendingPracticeLogs() can find the program again by either.
    practice.programIdentifier = program->identifier();
    practice.programUUID = program->uuid();
    return practice;
}

// Adds the log without saving, so a caller can add several and save once. The store must exist.
// The program may be null, as when a kept practice no longer finds its program; name and level
// title then still describe it.
bool ProgramsManager::insertProgramLog(PendingPracticeLogs::Practice const& practice, std::shared_ptr<Program> const& program)
{
    auto log = std::dynamic_pointer_cast<ProgramLog>(m_dbManager->insertObjectWithName(ProgramLog::EntityName));
    if (!log)
        return false;
    log->setName(practice.name);
    log->setLevelTitle(practice.levelTitle);
    log->setDuration(practice.duration);
    log->setDate(practice.date);
    log->setProgram(program);
    log->setIsFinished(true);
    return true;
}

// Logs at once or fails; a refused practice is not kept for later, as logFinishedPractice() does.
bool ProgramsManager::logProgram(std::shared_ptr<Program> const& program, int64_t duration, Foundation::Date date)
{
    if (!program || !m_dbManager)
        return false;
    if (!insertProgramLog(practiceOf(program, duration, date), program))
        return false;
    return m_dbManager->saveChanges("a practice log");
}

// Logs a practice or, if the store refuses, keeps it for later. The outcome is either recorded, or
// a failure with its code and store path; kept is then set too, unless there is no user folder.
ProgramsManager::PracticeLogOutcome ProgramsManager::logFinishedPractice(std::shared_ptr<Program> const& program, int64_t duration,
    Foundation::Date date)
{
    PracticeLogOutcome outcome;
    if (!program)
        return outcome;
    auto practice = practiceOf(program, duration, date);
    if (m_dbManager && insertProgramLog(practice, program) && m_dbManager->saveChanges("a practice log")) {
        outcome.recorded = true;
        // The store takes changes again: what waited goes in now, and the reserve is made again if a
        // kept practice used it.
        recordPendingPracticeLogs();
        PendingPracticeLogs::reserveRoom(OptionsManager::manager().currentUserDirectory());
        return outcome;
    }
    auto folder = OptionsManager::manager().currentUserDirectory();
    // Without a store there is no save error to report, so a general input/output error stands in,
    // and the user's folder serves as the path.
    outcome.failure = m_dbManager ? m_dbManager->lastSaveFailure() : EIO;
    outcome.storePath = m_dbManager ? m_dbManager->path() : folder;
    if (folder.empty())
        return outcome;
    outcome.kept = true;
    // kept is true even if the folder could not take the practice; keptInFolder tells whether it
    // will outlast this run.
    outcome.keptInFolder = PendingPracticeLogs::keep(folder, practice);
    Foundation::Log::message("a finished practice of %@ (%d s) is kept until the store takes it, %@", practice.name, duration,
        std::string(outcome.keptInFolder ? "in " + PendingPracticeLogs::path(folder) : "for this run only"));
    return outcome;
}

// Tells whether a kept practice is already in the store, so that it is not logged twice. Date,
// duration and name must all agree; a log without a duration counts as 0 and one without a name as
// an empty name.
bool ProgramsManager::holdsProgramLog(PendingPracticeLogs::Practice const& practice)
{
    // Dates come back from the store as they went in; the margin only absorbs the rounding of a kept date.
    constexpr double Margin = 0.001;
    for (auto const& log : programLogsFromDate(practice.date.adding(-Margin), practice.date.adding(Margin))) {
        auto date = log->date();
        if (date && std::fabs(date->seconds - practice.date.seconds) < Margin && log->duration().value_or(0) == practice.duration
            && log->name().value_or("") == practice.name)
            return true;
    }
    return false;
}

// Moves kept practices into the store with a single save and returns how many were added. With
// three kept and one of them already stored, a good save returns 2 and forgets all three; a
// refused one forgets the stored one, keeps two and returns 0.
size_t ProgramsManager::recordPendingPracticeLogs()
{
    auto folder = OptionsManager::manager().currentUserDirectory();
    if (folder.empty() || !m_dbManager || !PendingPracticeLogs::any(folder))
        return 0;
    auto pending = PendingPracticeLogs::practices(folder);
    std::vector<PendingPracticeLogs::Practice> stored;
    size_t inserted = 0;
    for (auto const& practice : pending) {
        // Already in the store: not added again, only noted so that it can be forgotten even if
        // the save below fails.
        if (holdsProgramLog(practice)) {
            stored.push_back(practice);
            continue;
        }
        std::shared_ptr<Program> program;
        // The UUID is tried first, among the user's own programs, then the identifier. If neither
        // finds a program, the practice is logged without one.
        if (practice.programUUID)
            program = ownProgramWithUUID(practice.programUUID);
        if (!program && practice.programIdentifier)
            program = userProgramWithId(*practice.programIdentifier);
        if (!insertProgramLog(practice, program)) {
            // Discards the logs added earlier in this loop. The count goes back to 0 with them, so
            // the save below is skipped and no practice is forgotten as if it had been logged.
            if (auto* context = m_dbManager->managedObjectContext())
                context->rollback();
            inserted = 0;
            break;
        }
        ++inserted;
    }
    if (inserted && m_dbManager->saveChanges("the practice logs kept until the store took them")) {
        PendingPracticeLogs::forget(folder, pending);
        Foundation::Log::message("recorded %d finished practices kept until the store took them", int64_t(inserted));
        Foundation::NotificationCenter::defaultCenter().post(PendingPracticeLogsRecordedNotification);
        return inserted;
    }
    // Refused again: they stay kept, in the user's folder once it can take them.
    if (!stored.empty())
        PendingPracticeLogs::forget(folder, stored);
    // All kept practices were already in the store and have just been forgotten, so none is left
    // to write to the folder.
    if (inserted == 0 && stored.size() == pending.size())
        return 0;
    PendingPracticeLogs::persist(folder);
    return 0;
}

// The day runs from its start to the next day's start, both built from calendar fields, so a day
// that daylight saving makes 23 or 25 hours long keeps all its logs.
std::vector<std::shared_ptr<ProgramLog>> ProgramsManager::programLogsForDate(Foundation::Date date)
{
    return programLogsFromDate(HXNSDateAdditions::dayDate(date), HXNSDateAdditions::dayDateByAddingNumberOfDays(date, 1));
}

// The start belongs to the range and the end does not, so a log at midnight falls into one day
// only. No order is asked for.
std::vector<std::shared_ptr<ProgramLog>> ProgramsManager::programLogsFromDate(Foundation::Date from, Foundation::Date to)
{
    if (!m_dbManager)
        return {};
    auto found = m_dbManager->objects(ProgramLog::EntityName, std::string("date >= %@ AND date < %@"), Store::Arguments { from, to },
        std::nullopt, 0);
    return Store::objectsOfClass<ProgramLog>(found.value_or(Store::ObjectList {}));
}

// Added up by the store; a log without a length adds nothing.
int64_t ProgramsManager::overallProgramLogsDuration()
{
    if (!m_dbManager)
        return 0;
    double total = m_dbManager->sum(ProgramLog::EntityName, "duration").value_or(0);
    // Lengths come from the store as they were written; a total beyond what 64 bits hold is capped.
    if (!std::isfinite(total))
        return 0;
    // The limits lie just inside the 64-bit range, which ends near 9.223e18, because converting a
    // double beyond it is undefined. A sum of 9.5e18 gives 9.2e18.
    return int64_t(std::clamp(total, -9.2e18, 9.2e18));
}

bool ProgramsManager::removeProgramLog(std::shared_ptr<ProgramLog> const& log)
{
    if (!log || !m_dbManager)
        return false;
    return m_dbManager->removeObjectAndSave(log, "the removal of a practice log");
}

// Sets or, with a null playlist, clears the music of a program. Giving the playlist it already has
// succeeds without a save.
bool ProgramsManager::updateMyProgram(std::shared_ptr<Program> const& program, std::shared_ptr<Playlist> const& playlist)
{
    if (!program)
        return false;
    if (program->playlist() == playlist)
        return true;
    // Only programs that live in the user's store can be changed; one from the catalogue belongs
    // to another context and is refused.
    if (!m_dbManager || program->managedObjectContext() != m_dbManager->managedObjectContext())
        return false;
    // A built-in playlist may come from the catalogue, so the program gets a copy made in its own
    // store.
    if (playlist && isYes(playlist->isInternal()))
        program->setPlaylist(duplicateOfInternalPlaylist(playlist));
    else
        program->setPlaylist(playlist);
    return m_dbManager->saveChanges("a program's music");
}

void ProgramsManager::addInternalTrackWithName(std::string const&, std::string const&, bool)
{
    // The catalogue comes with the application and is opened read-only; a track of its own is never
    // added at run time (the bonus track goes to the user's store).
    Foundation::Log::message("built-in track not added: the program catalogue is read-only");
}

// Adds a track as a built-in playlist of its own in the user's store, where internalPlaylists()
// finds it. If a catalogue playlist has the same title, this one takes its place in that list.
bool ProgramsManager::addUserTrackWithName(std::string const& title, std::string const& filename, bool)
{
    if (!m_dbManager)
        return false;
    auto track = std::dynamic_pointer_cast<Track>(m_dbManager->insertObjectWithName(Track::EntityName));
    auto playlist = std::dynamic_pointer_cast<Playlist>(m_dbManager->insertObjectWithName(Playlist::EntityName));
    // One of the two may have been inserted; the rollback removes it, so that a later save does
    // not store it alone.
    if (!track || !playlist) {
        m_dbManager->managedObjectContext()->rollback();
        return false;
    }
    track->setFileName(filename);
    track->setPosition(0);
    playlist->setTitle(title);
    playlist->setIsInternal(true);
    playlist->addTracksObject(track);
    // The track and its playlist are stored together or not at all.
    return m_dbManager->saveChanges("a bonus track");
}
