/*
 * Serves asanas from two stores: the read-only catalogue of the application and the current user's
 * own store, which exists only when there is a user directory. Lookups ask the catalogue first,
 * and the lists by level and by position type are built on demand from both stores and cached
 * until resetAsanas(). Adding or changing an own asana runs in a fixed order: seed the levels and
 * types, fill the record, put the files in place, set the duration, save, and only then keep the
 * files. A failure on the way undoes the files.
 */
#include "AsanasManager.h"

#include "OptionsManager.h"
#include "OwnAsanaFiles.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <ContentEnvironment.h>
#include <ContentModels.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Bundle.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/Strings.h>
#include <graphics/HXUIImageAdditions.h>
#include <media/MediaInfo.h>
#include <pictures/KeptDecodes.h>
#include <store/StringOps.h>

#include <algorithm>
#include <cmath>

using Foundation::FileSystem;

namespace {

// The level number that asks groupedAsanasWithLevel() for asanas of every level; the real levels
// run from 1 to 4.
constexpr int AllLevels = 5;
// Seconds given to an asana whose voice is missing or has no measurable length.
constexpr int64_t FallbackDuration = 40;

// Holds the one instance: manager() fills the slot on first use and update() empties it.
std::unique_ptr<AsanasManager>& sharedSlot()
{
    static std::unique_ptr<AsanasManager> instance;
    return instance;
}

// A null manager gives an empty list, so callers need no test of their own when there is no user
// store.
template<typename T>
std::vector<std::shared_ptr<T>> fetchAll(HXDataBaseManager* manager, std::optional<std::vector<Store::SortDescriptor>> sort = std::nullopt)
{
    if (!manager)
        return {};
    auto found = manager->objects(T::EntityName, std::shared_ptr<Store::Predicate const>(), sort, 0);
    return Store::objectsOfClass<T>(found.value_or(Store::ObjectList {}));
}

template<typename T>
std::shared_ptr<T> fetchFirst(HXDataBaseManager* manager, char const* property, Store::Argument const& value)
{
    if (!manager)
        return nullptr;
    auto found = manager->objects(T::EntityName, property, value);
    if (!found || found->empty())
        return nullptr;
    return std::dynamic_pointer_cast<T>(found->front());
}

// The full-screen photo is not listed, because applyAsanaInfo() gives it the same file as the
// photo.
std::vector<std::optional<std::string>> mediaPaths(Asana const& asana)
{
    return { asana.photoPath(), asana.thumbPath(), asana.englishVoicePath(), asana.videoPath() };
}

// The photo or thumbnail made from a picture, as the JPEG the asana keeps.
Foundation::Data encodedImage(UI::Image const& photo, float width, float height)
{
    // Empty data stands for a picture that could not be resized; applyAsanaInfo() takes it as a
    // failure and does not write an empty file.
    auto resized = HXUIImageAdditions::resizeToSize(photo, width, height);
    return resized ? resized->encoded("jpeg", 100) : Foundation::Data {};
}

}

AsanasManager& AsanasManager::manager()
{
    auto& slot = sharedSlot();
    if (!slot) {
        // The slot is filled before hiddenInit() runs, so a call to manager() made during the
        // set-up finds this instance instead of making a second one.
        slot.reset(hiddenAlloc());
        slot->hiddenInit();
    }
    return *slot;
}

// Destroys the instance; the next manager() call opens the stores again for the user directory
// current by then. References got from manager() and its cached lists end here and must be fetched
// anew.
void AsanasManager::update()
{
    sharedSlot().reset();
}

AsanasManager* AsanasManager::alloc()
{
    Foundation::Log::message("%@ use +manager instead.", "AsanasManager");
    return nullptr;
}

AsanasManager* AsanasManager::hiddenAlloc()
{
    return new AsanasManager();
}

AsanasManager::AsanasManager() = default;

AsanasManager::~AsanasManager()
{
    // Cached objects belong to the stores' contexts; release them before the stores go.
    m_groupedAsanas.clear();
    m_asanasByLevel.reset();
    m_ownLevels.clear();
    m_ownPositionTypes.clear();
}

void AsanasManager::hiddenInit()
{
    ContentModels::registerModels();
    auto catalogue = Foundation::Bundle::pathForResource("Asanas", "sqlite");
    m_dbManager = std::make_unique<HXDataBaseManager>(catalogue.value_or(std::string()), ContentModels::AsanasModelName);
    // The catalogue comes with the application and is never written.
    m_dbManager->setIsReadOnly(true);
    // Without a user directory m_dbOwnManager stays null: the lists then hold the catalogue alone,
    // and adding, changing or removing an own asana is refused.
    auto userDirectory = OptionsManager::manager().currentUserDirectory();
    if (!userDirectory.empty()) {
        m_dbOwnManager = std::make_unique<HXDataBaseManager>(
            Foundation::Formatter::format("%@/%@", userDirectory, "AsanasBase.sqlite"), ContentModels::AsanasModelName);
    }
    installContentHooks();
}

// The hooks call manager() each time they run and capture no instance, so they stay valid after
// update() has replaced it.
void AsanasManager::installContentHooks()
{
    ContentEnvironment::setAsanaLookup([](std::string const& identifier) { return AsanasManager::manager().asanaWithIdentifier(identifier); });
    ContentEnvironment::setAllAsanas([] { return AsanasManager::manager().asanas(); });
}

// Lists and lookups

AsanasManager::AsanaList AsanasManager::asanas()
{
    // Each call fetches both stores and sorts afresh; only the lists derived from this one are
    // cached.
    auto list = fetchAll<Asana>(m_dbManager.get());
    auto own = fetchAll<Asana>(m_dbOwnManager.get());
    list.insert(list.end(), own.begin(), own.end());
    std::vector<std::pair<std::string, std::shared_ptr<Asana>>> keyed;
    keyed.reserve(list.size());
    // The name is read once per asana and kept beside it, so the sort does not ask the records
    // again at each comparison. An asana without a Sanskrit name sorts as an empty string.
    for (auto& asana : list)
        keyed.emplace_back(asana->sanskritName().value_or(std::string()), std::move(asana));
    std::stable_sort(keyed.begin(), keyed.end(), [](auto const& a, auto const& b) {
        return Store::StringOps::compareLocalizedCaseInsensitive(a.first, b.first) < 0;
    });
    AsanaList sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

// Built on first use and kept until resetAsanas(). An asana with levels 1 and 3 stands in both
// lists, and a level that no asana has gets no entry.
std::map<int64_t, AsanasManager::AsanaList> const& AsanasManager::asanasByLevelDictionary()
{
    if (!m_asanasByLevel) {
        std::map<int64_t, AsanaList> byLevel;
        for (auto const& asana : asanas()) {
            for (auto const& level : asana->levels()) {
                if (auto identifier = level->identifier())
                    byLevel[*identifier].push_back(asana);
            }
        }
        m_asanasByLevel = std::move(byLevel);
    }
    return *m_asanasByLevel;
}

// A level without asanas gives nothing, not an empty list. The result is a copy, so the caller may
// reorder it.
std::optional<AsanasManager::AsanaList> AsanasManager::asanasWithLevel(int level)
{
    auto const& byLevel = asanasByLevelDictionary();
    auto found = byLevel.find(level);
    if (found == byLevel.end())
        return std::nullopt;
    return found->second;
}

// Counts the levels that at least one asana has, which can be fewer than levels() returns.
int AsanasManager::asanaLevelCount()
{
    return int(asanasByLevelDictionary().size());
}

// Tries the catalogue, then the own store by exact spelling, and only then the own store without
// regard to letter case. The exact search comes first so that a record spelled just as asked wins
// over one differing in case.
std::shared_ptr<Asana> AsanasManager::asanaWithIdentifier(std::optional<std::string> const& identifier)
{
    if (!identifier)
        return nullptr;
    if (auto found = fetchFirst<Asana>(m_dbManager.get(), "identifier", Store::Argument(*identifier)))
        return found;
    if (auto found = fetchFirst<Asana>(m_dbOwnManager.get(), "identifier", Store::Argument(*identifier)))
        return found;
    // An own asana's identifier is a UUID, and a UUID names the same asana in either letter case
    // (shared files written elsewhere spell it as they like).
    if (!m_dbOwnManager || !Foundation::Digest::isUUID(*identifier))
        return nullptr;
    auto found = m_dbOwnManager->objects(Asana::EntityName, std::string("identifier ==[c] %@"), Store::Arguments { Store::Argument(*identifier) },
        std::nullopt, 0);
    if (!found || found->empty())
        return nullptr;
    auto asanas = Store::objectsOfClass<Asana>(*found);
    // Several records may differ only in letter case; taking the lowest object ID makes the choice
    // independent of the order in which the store returns them.
    return *std::min_element(asanas.begin(), asanas.end(), [](auto const& a, auto const& b) { return a->objectID() < b->objectID(); });
}

std::vector<std::shared_ptr<AsanaLevel>> AsanasManager::levels()
{
    return fetchAll<AsanaLevel>(m_dbManager.get(), std::vector<Store::SortDescriptor> { { "identifier" } });
}

std::vector<std::shared_ptr<AsanaPositionType>> AsanasManager::positionTypes()
{
    return fetchAll<AsanaPositionType>(m_dbManager.get(), std::vector<Store::SortDescriptor> { { "identifier" } });
}

// Gives the catalogue's object. An own asana needs the one from ownAsanaLevel() instead, which
// belongs to the user's store.
std::shared_ptr<AsanaLevel> AsanasManager::asanaLevel(int identifier)
{
    return fetchFirst<AsanaLevel>(m_dbManager.get(), "identifier", Store::Argument(identifier));
}

std::shared_ptr<AsanaPositionType> AsanasManager::asanaPositionType(int identifier)
{
    return fetchFirst<AsanaPositionType>(m_dbManager.get(), "identifier", Store::Argument(identifier));
}

std::shared_ptr<AsanaPositionType> AsanasManager::asanaPositionTypeForPositionType(int64_t identifier)
{
    return fetchFirst<AsanaPositionType>(m_dbManager.get(), "identifier", Store::Argument(identifier));
}

// Walks the full sorted list of both stores, so when several asanas share a photo the first by
// Sanskrit name is returned.
std::shared_ptr<Asana> AsanasManager::asanaWithPhotoName(std::string const& photo)
{
    for (auto const& asana : asanas()) {
        if (asana->photo() == photo)
            return asana;
    }
    return nullptr;
}

// Unlike the single lookup above, this asks the catalogue alone, so own asanas are not found here.
std::optional<AsanasManager::AsanaList> AsanasManager::asanasWithPhotoName(std::string const& photo)
{
    auto found = m_dbManager->objects(Asana::EntityName, "photo", Store::Argument(photo));
    auto list = Store::objectsOfClass<Asana>(found.value_or(Store::ObjectList {}));
    if (list.empty())
        return std::nullopt;
    return list;
}

// Grouped lists

std::vector<AsanaPositionTypeGroup> const& AsanasManager::groupedAsanasWithLevel(int level)
{
    // The returned reference points into the cache and holds only until resetAsanas() or update().
    if (auto cached = m_groupedAsanas.find(level); cached != m_groupedAsanas.end())
        return cached->second;

    AsanaList levelAsanas;
    if (level == AllLevels) {
        levelAsanas = sortedAsanas();
    } else if (auto list = asanasWithLevel(level)) {
        levelAsanas = std::move(*list);
        // Plain string order, unlike the localized order of asanas(): here "Z" comes before "a".
        // The sort works on a copy, so the cached list by level keeps its order.
        std::stable_sort(levelAsanas.begin(), levelAsanas.end(), [](auto const& a, auto const& b) {
            return a->sanskritName().value_or(std::string()) < b->sanskritName().value_or(std::string());
        });
    }

    // Own asanas carry their own store's position types; the groups are the catalogue's.
    std::map<int64_t, std::shared_ptr<AsanaPositionType>> types;
    for (auto const& asana : levelAsanas) {
        if (asana->isOwnAsana()) {
            for (auto identifier : asana->asanaPositionTypesStringArray()) {
                // Skips the store lookup for a type already found through an earlier asana.
                if (types.count(identifier))
                    continue;
                // A type number the catalogue does not know makes no group, so an asana that holds
                // only such numbers appears in none.
                if (auto type = asanaPositionTypeForPositionType(identifier))
                    types[identifier] = type;
            }
        } else {
            for (auto const& type : asana->positionTypes()) {
                if (auto identifier = type->identifier())
                    types.emplace(*identifier, type);
            }
        }
    }

    std::vector<AsanaPositionTypeGroup> groups;
    // The map is ordered by identifier, so the groups come out in ascending type order, which is
    // the order the group indexes below refer to.
    for (auto const& [identifier, type] : types) {
        AsanaPositionTypeGroup group { type, {} };
        for (auto const& asana : levelAsanas) {
            // Compared by number, not by object, since the two stores hold separate type objects.
            // An asana with types 2 and 5 is put in both groups.
            auto held = asana->asanaPositionTypesStringArray();
            if (std::find(held.begin(), held.end(), identifier) != held.end())
                group.asanas.push_back(asana);
        }
        groups.push_back(std::move(group));
    }
    return m_groupedAsanas[level] = std::move(groups);
}

// The index is a place in the list, not a type identifier: if the level has groups for types 2, 5
// and 7, index 1 gives type 5. An index out of range gives nothing.
std::optional<AsanaPositionTypeGroup> AsanasManager::positionTypeGroupAtIndex(int index, int level)
{
    auto const& groups = groupedAsanasWithLevel(level);
    if (index < 0 || size_t(index) >= groups.size())
        return std::nullopt;
    return groups[size_t(index)];
}

int AsanasManager::asanasPositionTypeCountWithLevel(int level)
{
    return int(groupedAsanasWithLevel(level).size());
}

std::optional<AsanasManager::AsanaList> AsanasManager::asanasWithLevel(int level, int positionTypeIndex)
{
    auto group = positionTypeGroupAtIndex(positionTypeIndex, level);
    if (!group)
        return std::nullopt;
    return group->asanas;
}

std::shared_ptr<AsanaPositionType> AsanasManager::asanaPositionTypeWithLevel(int level, int positionTypeIndex)
{
    auto group = positionTypeGroupAtIndex(positionTypeIndex, level);
    return group ? group->positionType : nullptr;
}

// Returns 0 when the index has no group or the type has no identifier.
int AsanasManager::positionTypeWithLevel(int level, int positionTypeIndex)
{
    auto type = asanaPositionTypeWithLevel(level, positionTypeIndex);
    return type ? int(type->identifier().value_or(0)) : 0;
}

// Own asanas

void AsanasManager::prepareOwnLevelsAndPositionTypes()
{
    // Seeding saves the store; done before a change begins, it never stores half of that change.
    if (!m_dbOwnManager)
        return;
    if (fetchAll<AsanaLevel>(m_dbOwnManager.get()).empty())
        addOwnAsanasLevels();
    if (fetchAll<AsanaPositionType>(m_dbOwnManager.get()).empty())
        addOwnAsanasPositionTypes();
}

// Leaves the new record unsaved and its files merely prepared; the caller puts the files in place
// and saves. A null result may leave an inserted record in the context, so the caller must roll
// back, as addOwnAsanaWithAsanaInfo() does.
std::shared_ptr<Asana> AsanasManager::insertOwnAsanaWithAsanaInfo(AsanaInfo const& info, OwnAsanaFiles& files)
{
    if (!m_dbOwnManager)
        return nullptr;
    // Tested before the insert, so a refused identifier leaves no record behind.
    if (info.identifier && !Foundation::Digest::isUUID(*info.identifier)) {
        Foundation::Log::message("own asana refused: its identifier is not a UUID");
        return nullptr;
    }
    auto asana = std::dynamic_pointer_cast<Asana>(m_dbOwnManager->insertObjectWithName(Asana::EntityName));
    if (!asana)
        return nullptr;
    // A fresh identifier is set first, so the record has one for its file names even when the info
    // brings none; applyAsanaInfo() replaces it with the info's own.
    asana->setIdentifier(Foundation::Digest::uuidString());
    asana->setIsOwn(true);
    if (!applyAsanaInfo(*asana, info, files))
        return nullptr;
    // Called after applyAsanaInfo(), when the identifier is final.
    files.createsAsana(asana->identifier().value_or(std::string()));
    return asana;
}

std::shared_ptr<Asana> AsanasManager::addOwnAsanaWithAsanaInfo(AsanaInfo const& info)
{
    if (!m_dbOwnManager)
        return nullptr;
    prepareOwnLevelsAndPositionTypes();
    OwnAsanaFiles files;
    auto asana = insertOwnAsanaWithAsanaInfo(info, files);
    // Half an asana is no asana: without all of its files, or when the store refuses the record,
    // the record goes and the files it got with it.
    bool stored = asana && files.putInPlace();
    if (stored) {
        // Must follow putInPlace(): without a length measured beforehand, the voice is read from
        // its final path.
        setDurationOfOwnAsana(*asana, info);
        // Has to come before the save it marks, with no other save in between.
        files.markNextSave(*m_dbOwnManager);
        stored = m_dbOwnManager->saveChanges("a new own asana");
    }
    if (!stored) {
        files.undo();
        if (auto* context = m_dbOwnManager->managedObjectContext())
            context->rollback();
        // Lists built while the record was in the context could still hold it after the rollback.
        resetAsanas();
        return nullptr;
    }
    files.keep();
    return asana;
}

// Works on the live record, not on a copy, so its fields change before anything is stored; that is
// why a failure while preparing or placing the files rolls the context back.
bool AsanasManager::updateAsana(std::shared_ptr<Asana> const& asana, AsanaInfo const& info)
{
    if (!asana || !asana->isOwnAsana() || !m_dbOwnManager)
        return false;
    if (info.identifier && !Foundation::Digest::isUUID(*info.identifier)) {
        Foundation::Log::message("own asana refused: its identifier is not a UUID");
        return false;
    }
    prepareOwnLevelsAndPositionTypes();
    // The new files are put in place first (journaled), the record after them; whichever fails,
    // the asana keeps its record and its files as they were.
    OwnAsanaFiles files;
    if (!applyAsanaInfo(*asana, info, files) || !files.putInPlace()) {
        files.undo();
        if (auto* context = m_dbOwnManager->managedObjectContext())
            context->rollback();
        return false;
    }
    setDurationOfOwnAsana(*asana, info);
    files.markNextSave(*m_dbOwnManager);
    if (!m_dbOwnManager->saveChanges("an own asana")) {
        files.undo();
        return false;
    }
    files.keep();
    return true;
}

// Fills the record and prepares its files, but neither saves nor undoes anything. False means a
// file could not be prepared; the record is already changed by then, so the caller must roll back.
// The three texts are taken as they are, so an unset one clears the stored text.
bool AsanasManager::applyAsanaInfo(Asana& asana, AsanaInfo const& info, OwnAsanaFiles& files)
{
    asana.setName(info.name);
    asana.setSanskritName(info.sanskritName);
    asana.setInformation(info.information);
    // The same UUID in another letter case keeps the stored spelling, which the poses and the
    // file names use.
    if (info.identifier && !Foundation::Digest::sameUUID(*info.identifier, asana.identifier().value_or(std::string())))
        asana.setIdentifier(info.identifier);
    auto identifier = asana.identifier().value_or(std::string());

    // Emptied first, so the asana ends with exactly the levels of the info. A number without a
    // level in the own store is skipped.
    asana.setObjects("levels", {});
    for (auto number : info.levels) {
        if (auto level = ownAsanaLevel(number))
            asana.addLevelsObject(level);
    }
    asana.setObjects("positionTypes", {});
    for (auto number : info.positionTypes) {
        if (auto type = ownAsanaPositionType(number))
            asana.addPositionTypesObject(type);
    }

    auto folder = Asana::directoryPathToOwnAsanasResources();
    // A failure here is only logged; the result depends on the files prepared further down.
    if (!FileSystem::createDirectories(folder))
        Foundation::Log::message("dictionary creation error %@", folder);

    // The file names are made from the identifier, so it must be settled before this point:
    // identifier X gives photo_X.jpg and photo_thumb_X.jpg. The names are set even if no picture
    // is handed over.
    auto photo = Foundation::Formatter::format("photo_%@.jpg", identifier);
    asana.setPhoto(photo);
    asana.setThumb(Foundation::Formatter::format("photo_thumb_%@.jpg", identifier));
    asana.setFullscreenPhoto(photo);

    // A file is only ever put where the asana's paths say; a missing path is a file not written.
    auto write = [&files](std::optional<std::string> const& path, Foundation::Data bytes) { return path && files.write(*path, std::move(bytes)); };
    auto writeImage = [&write](std::optional<std::string> const& path, Foundation::Data bytes) { return !bytes.empty() && write(path, std::move(bytes)); };
    auto move = [&files](std::optional<std::string> const& path, std::string const& from) { return path && files.move(*path, from); };
    // Turns false at the first file that fails, and the later steps are then skipped.
    bool prepared = true;
    // Without a new picture the stored one stays, so changing an asana's texts never loses its photo.
    if (info.photoFile)
        prepared = move(asana.photoPath(), *info.photoFile);
    else if (info.photo)
        prepared = writeImage(asana.photoPath(), encodedImage(*info.photo, OwnAsanaPhotoWidth, OwnAsanaPhotoHeight));
    // A thumbnail file wins over one made here. When the photo came as a file without a thumbnail
    // file, the stored thumbnail is left alone, even if info.photo is set as well.
    if (prepared && info.thumbFile)
        prepared = move(asana.thumbPath(), *info.thumbFile);
    else if (prepared && info.photo && !info.photoFile)
        prepared = writeImage(asana.thumbPath(), encodedImage(*info.photo, 64, 64));
    // Bytes in memory win when both forms are given; with neither, the stored voice stays.
    if (prepared && info.voice)
        prepared = write(asana.englishVoicePath(), *info.voice);
    else if (prepared && info.voiceFile)
        prepared = move(asana.englishVoicePath(), *info.voiceFile);
    bool newVideo = info.video || info.videoFile;
    if (prepared && newVideo) {
        // Set only for a new film, so an asana without one gets no video name. It comes before
        // videoPath() is asked, because the paths depend on the record.
        asana.setVideo(Foundation::Formatter::format("%@.mp4", identifier));
        prepared = info.video ? write(asana.videoPath(), *info.video) : move(asana.videoPath(), *info.videoFile);
    }
    return prepared;
}

// Takes the longer of film and voice in whole seconds, the film cut down and the voice rounded up:
// a film of 75.8 and a voice of 12.3 give max(75, 13) = 75.
void AsanasManager::setDurationOfOwnAsana(Asana& asana, AsanaInfo const& info)
{
    // A film's length is the one its probe read, in a process of its own: a film is never read in
    // this process, where a codec library that aborts on it would end the application.
    int64_t videoLength = 0;
    if ((info.video || info.videoFile) && info.videoLength)
        videoLength = static_cast<int64_t>(*info.videoLength);
    // A length measured beforehand counts only together with a new voice; otherwise the file at
    // the asana's voice path is measured.
    double voiceSeconds = 0;
    if ((info.voice || info.voiceFile) && info.voiceLength)
        voiceSeconds = *info.voiceLength;
    else if (auto voicePath = asana.englishVoicePath())
        voiceSeconds = Media::MediaInfo::durationOfFile(*voicePath);
    auto voiceLength = static_cast<int64_t>(std::ceil(voiceSeconds));
    // Applied before the comparison with the film, so without a voice a film of 30 seconds still
    // gives 40.
    if (voiceLength == 0)
        voiceLength = FallbackDuration;
    asana.setDuration(std::max(videoLength, voiceLength));
}

bool AsanasManager::removeOwnAsana(std::shared_ptr<Asana> const& asana)
{
    if (!asana || !asana->isOwnAsana() || !m_dbOwnManager)
        return false;
    // The paths depend on the record, so they are taken before it goes; the files go only once the
    // store has let the record go.
    auto files = mediaPaths(*asana);
    if (!m_dbOwnManager->removeObjectAndSave(asana, "the removal of an own asana"))
        return false;
    for (auto const& path : files) {
        if (!path)
            continue;
        FileSystem::remove(*path);
        // A picture's decode kept for the views goes with it.
        Pictures::KeptDecodes::forget(*path);
    }
    // The cached lists still hold the removed asana and would go on offering it.
    resetAsanas();
    return true;
}

// Only the lists made from asanas are dropped. The own levels and position types stay cached,
// since changing an asana does not replace them.
void AsanasManager::resetAsanas()
{
    m_asanasByLevel.reset();
    m_groupedAsanas.clear();
}

std::shared_ptr<AsanaLevel> AsanasManager::ownAsanaLevel(int64_t identifier)
{
    if (!m_dbOwnManager)
        return nullptr;
    // Kept once found: an import asks for the same few levels for every asana it adds.
    if (auto known = m_ownLevels.find(identifier); known != m_ownLevels.end() && !known->second->isDeleted())
        return known->second;
    auto level = fetchFirst<AsanaLevel>(m_dbOwnManager.get(), "identifier", Store::Argument(identifier));
    // Seeds only when the store has no levels at all. In a seeded store an unknown number, such as
    // 7, gives null and leaves the set untouched.
    if (!level && fetchAll<AsanaLevel>(m_dbOwnManager.get()).empty()) {
        addOwnAsanasLevels();
        level = fetchFirst<AsanaLevel>(m_dbOwnManager.get(), "identifier", Store::Argument(identifier));
    }
    // A miss is not kept, so a level seeded later is still found.
    if (level)
        m_ownLevels[identifier] = level;
    return level;
}

std::shared_ptr<AsanaPositionType> AsanasManager::ownAsanaPositionType(int64_t identifier)
{
    if (!m_dbOwnManager)
        return nullptr;
    // A kept object may have been deleted since by a new seeding; it is then fetched again.
    if (auto known = m_ownPositionTypes.find(identifier); known != m_ownPositionTypes.end() && !known->second->isDeleted())
        return known->second;
    auto type = fetchFirst<AsanaPositionType>(m_dbOwnManager.get(), "identifier", Store::Argument(identifier));
    if (!type && fetchAll<AsanaPositionType>(m_dbOwnManager.get()).empty()) {
        addOwnAsanasPositionTypes();
        type = fetchFirst<AsanaPositionType>(m_dbOwnManager.get(), "identifier", Store::Argument(identifier));
    }
    if (type)
        m_ownPositionTypes[identifier] = type;
    return type;
}

void AsanasManager::addOwnAsanasLevels()
{
    // Seeding deletes the objects this cache points to, so it is emptied first.
    m_ownLevels.clear();
    if (m_dbOwnManager)
        addLevelsWithManager(*m_dbOwnManager);
}

void AsanasManager::addOwnAsanasPositionTypes()
{
    m_ownPositionTypes.clear();
    if (m_dbOwnManager)
        addPositionTypesWithManager(*m_dbOwnManager);
}

namespace {

// Replaces all objects of one kind with a fresh set numbered from 1 to count. It saves the whole
// store, so it must not run in the middle of another change.
template<typename T>
void seed(HXDataBaseManager& manager, int count, char const* keyPrefix)
{
    auto* context = manager.managedObjectContext();
    if (!context)
        return;
    for (auto const& object : fetchAll<T>(&manager))
        context->deleteObject(*object);
    for (int identifier = 1; identifier <= count; ++identifier) {
        auto object = std::dynamic_pointer_cast<T>(manager.insertObjectWithName(T::EntityName));
        if (!object) {
            // Brings back the objects deleted above as well, along with dropping those inserted so
            // far.
            context->rollback();
            return;
        }
        object->setIdentifier(identifier);
        // The key is the prefix and the number, such as AsanaLevel_1. The title is stored as text,
        // so it keeps the wording found at seeding.
        object->setTitle(Foundation::Strings::localized(keyPrefix + std::to_string(identifier), "Localizable_Asanas"));
    }
    // The whole set is stored at once, so a refusal leaves the set the store had.
    manager.saveChanges("the own asanas' levels and position types");
}

}

void AsanasManager::addLevelsWithManager(HXDataBaseManager& manager)
{
    // The count matches the level numbers 1 to 4 that AsanaInfo allows; a higher one would find no
    // level and be skipped.
    seed<AsanaLevel>(manager, 4, "AsanaLevel_");
}

void AsanasManager::addPositionTypesWithManager(HXDataBaseManager& manager)
{
    // Likewise the nine position types, 1 to 9, of AsanaInfo.
    seed<AsanaPositionType>(manager, 9, "AsanaPositionType_");
}

// Gives each catalogue asana the length of its longest voice over all languages, so the duration
// suits whichever language is chosen. Breathing asanas keep the duration they have.
void AsanasManager::updateAsanasDurationsForAllLocalizations()
{
    for (auto const& asana : fetchAll<Asana>(m_dbManager.get())) {
        if (asana->isBreathing().value_or(false))
            continue;
        int64_t longest = 0;
        // Rounded up, so a voice is not cut short: files of 7.2 and 8.5 seconds give 9.
        for (auto const& path : asana->voiceAllLocalizationsPathes())
            longest = std::max(longest, static_cast<int64_t>(std::ceil(Media::MediaInfo::durationOfFile(path))));
        asana->setDuration(longest > 0 ? longest : FallbackDuration);
        // The bundle's catalogue is opened read-only, so this save fails and the lengths stay in memory.
        m_dbManager->saveObject(asana);
    }
}
