#include "AsanasManager.h"

#include "OptionsManager.h"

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
#include <store/StringOps.h>

#include <algorithm>
#include <cmath>

using Foundation::FileSystem;

namespace {

constexpr int AllLevels = 5;
constexpr int64_t FallbackDuration = 40;

std::unique_ptr<AsanasManager>& sharedSlot()
{
    static std::unique_ptr<AsanasManager> instance;
    return instance;
}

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

std::vector<std::optional<std::string>> mediaPaths(Asana const& asana)
{
    return { asana.photoPath(), asana.thumbPath(), asana.englishVoicePath(), asana.videoPath() };
}

// Each writer says whether the file is in place, so a store that could not write its media is
// reported as failed rather than as a saved asana.
bool replaceFile(std::optional<std::string> const& path, Foundation::Data const& data)
{
    if (!path)
        return false;
    FileSystem::remove(*path);
    if (FileSystem::writeFileAtomically(*path, data))
        return true;
    Foundation::Log::message("error: %@", std::string("cannot write ") + *path);
    return false;
}

bool moveFile(std::optional<std::string> const& path, std::string const& from)
{
    if (!path)
        return false;
    FileSystem::remove(*path);
    if (FileSystem::move(from, *path))
        return true;
    Foundation::Log::message("error: %@", std::string("cannot write ") + *path);
    return false;
}

// Without a new picture the stored one stays, so changing an asana's texts never loses its photo.
bool writeImage(std::optional<std::string> const& path, UI::ImageRef const& photo, float width, float height)
{
    if (!photo)
        return true;
    if (!path)
        return false;
    FileSystem::remove(*path);
    auto resized = HXUIImageAdditions::resizeToSize(*photo, width, height);
    auto bytes = resized ? resized->encoded("jpeg", 100) : Foundation::Data {};
    if (!bytes.empty() && FileSystem::writeFileAtomically(*path, bytes))
        return true;
    Foundation::Log::message("error: %@", std::string("cannot write ") + *path);
    return false;
}

}

AsanasManager& AsanasManager::manager()
{
    auto& slot = sharedSlot();
    if (!slot) {
        slot.reset(hiddenAlloc());
        slot->hiddenInit();
    }
    return *slot;
}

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
}

void AsanasManager::hiddenInit()
{
    ContentModels::registerModels();
    auto catalogue = Foundation::Bundle::pathForResource("Asanas", "sqlite");
    m_dbManager = std::make_unique<HXDataBaseManager>(catalogue.value_or(std::string()), ContentModels::AsanasModelName);
    // The catalogue comes with the application and is never written.
    m_dbManager->setIsReadOnly(true);
    auto userDirectory = OptionsManager::manager().currentUserDirectory();
    if (!userDirectory.empty()) {
        m_dbOwnManager = std::make_unique<HXDataBaseManager>(
            Foundation::Formatter::format("%@/%@", userDirectory, "AsanasBase.sqlite"), ContentModels::AsanasModelName);
    }
    installContentHooks();
}

void AsanasManager::installContentHooks()
{
    ContentEnvironment::setAsanaLookup([](std::string const& identifier) { return AsanasManager::manager().asanaWithIdentifier(identifier); });
    ContentEnvironment::setAllAsanas([] { return AsanasManager::manager().asanas(); });
}

// Lists and lookups

AsanasManager::AsanaList AsanasManager::asanas()
{
    auto list = fetchAll<Asana>(m_dbManager.get());
    auto own = fetchAll<Asana>(m_dbOwnManager.get());
    list.insert(list.end(), own.begin(), own.end());
    std::vector<std::pair<std::string, std::shared_ptr<Asana>>> keyed;
    keyed.reserve(list.size());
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

std::optional<AsanasManager::AsanaList> AsanasManager::asanasWithLevel(int level)
{
    auto const& byLevel = asanasByLevelDictionary();
    auto found = byLevel.find(level);
    if (found == byLevel.end())
        return std::nullopt;
    return found->second;
}

int AsanasManager::asanaLevelCount()
{
    return int(asanasByLevelDictionary().size());
}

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

std::shared_ptr<Asana> AsanasManager::asanaWithPhotoName(std::string const& photo)
{
    for (auto const& asana : asanas()) {
        if (asana->photo() == photo)
            return asana;
    }
    return nullptr;
}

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
    if (auto cached = m_groupedAsanas.find(level); cached != m_groupedAsanas.end())
        return cached->second;

    AsanaList levelAsanas;
    if (level == AllLevels) {
        levelAsanas = sortedAsanas();
    } else if (auto list = asanasWithLevel(level)) {
        levelAsanas = std::move(*list);
        std::stable_sort(levelAsanas.begin(), levelAsanas.end(), [](auto const& a, auto const& b) {
            return a->sanskritName().value_or(std::string()) < b->sanskritName().value_or(std::string());
        });
    }

    // Own asanas carry their own store's position types; the groups are the catalogue's.
    std::map<int64_t, std::shared_ptr<AsanaPositionType>> types;
    for (auto const& asana : levelAsanas) {
        if (asana->isOwnAsana()) {
            for (auto identifier : asana->asanaPositionTypesStringArray()) {
                if (types.count(identifier))
                    continue;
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
    for (auto const& [identifier, type] : types) {
        AsanaPositionTypeGroup group { type, {} };
        for (auto const& asana : levelAsanas) {
            auto held = asana->asanaPositionTypesStringArray();
            if (std::find(held.begin(), held.end(), identifier) != held.end())
                group.asanas.push_back(asana);
        }
        groups.push_back(std::move(group));
    }
    return m_groupedAsanas[level] = std::move(groups);
}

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

int AsanasManager::positionTypeWithLevel(int level, int positionTypeIndex)
{
    auto type = asanaPositionTypeWithLevel(level, positionTypeIndex);
    return type ? int(type->identifier().value_or(0)) : 0;
}

// Own asanas

std::shared_ptr<Asana> AsanasManager::addOwnAsanaWithAsanaInfo(AsanaInfo const& info)
{
    if (!m_dbOwnManager)
        return nullptr;
    if (info.identifier && !Foundation::Digest::isUUID(*info.identifier)) {
        Foundation::Log::message("own asana refused: its identifier is not a UUID");
        return nullptr;
    }
    auto asana = std::dynamic_pointer_cast<Asana>(m_dbOwnManager->insertObjectWithName(Asana::EntityName));
    if (!asana)
        return nullptr;
    asana->setIdentifier(Foundation::Digest::uuidString());
    asana->setIsOwn(true);
    if (!updateAsana(asana, info)) {
        // Half an asana is no asana: the record and whatever files it got go again. A record the
        // store never took is only dropped from memory, so its files go even when the store refuses.
        if (asana->objectID() != 0) {
            removeOwnAsana(asana);
            return nullptr;
        }
        auto files = mediaPaths(*asana);
        if (auto* context = m_dbOwnManager->managedObjectContext())
            context->rollback();
        for (auto const& path : files) {
            if (path)
                FileSystem::remove(*path);
        }
        resetAsanas();
        return nullptr;
    }
    return asana;
}

bool AsanasManager::updateAsana(std::shared_ptr<Asana> const& asana, AsanaInfo const& info)
{
    if (!asana || !asana->isOwnAsana() || !m_dbOwnManager)
        return false;
    if (info.identifier && !Foundation::Digest::isUUID(*info.identifier)) {
        Foundation::Log::message("own asana refused: its identifier is not a UUID");
        return false;
    }

    asana->setName(info.name);
    asana->setSanskritName(info.sanskritName);
    asana->setInformation(info.information);
    // The same UUID in another letter case keeps the stored spelling, which the poses and the
    // file names use.
    if (info.identifier && !Foundation::Digest::sameUUID(*info.identifier, asana->identifier().value_or(std::string())))
        asana->setIdentifier(info.identifier);
    auto identifier = asana->identifier().value_or(std::string());

    asana->setObjects("levels", {});
    for (auto number : info.levels) {
        if (auto level = ownAsanaLevel(number))
            asana->addLevelsObject(level);
    }
    asana->setObjects("positionTypes", {});
    for (auto number : info.positionTypes) {
        if (auto type = ownAsanaPositionType(number))
            asana->addPositionTypesObject(type);
    }

    auto folder = Asana::directoryPathToOwnAsanasResources();
    bool written = FileSystem::createDirectories(folder);
    if (!written)
        Foundation::Log::message("dictionary creation error %@", folder);

    auto photo = Foundation::Formatter::format("photo_%@.jpg", identifier);
    asana->setPhoto(photo);
    asana->setThumb(Foundation::Formatter::format("photo_thumb_%@.jpg", identifier));
    asana->setFullscreenPhoto(photo);
    written = writeImage(asana->photoPath(), info.photo, 320, 480) && written;
    written = writeImage(asana->thumbPath(), info.photo, 64, 64) && written;

    if (info.voice)
        written = replaceFile(asana->englishVoicePath(), *info.voice) && written;
    else if (info.voiceFile)
        written = moveFile(asana->englishVoicePath(), *info.voiceFile) && written;

    int64_t videoLength = 0;
    if (info.video || info.videoFile) {
        asana->setVideo(Foundation::Formatter::format("%@.mp4", identifier));
        auto path = asana->videoPath();
        if (info.video)
            written = replaceFile(path, *info.video) && written;
        else
            written = moveFile(path, *info.videoFile) && written;
        if (path) {
            if (auto media = Media::MediaInfo::of(*path))
                videoLength = static_cast<int64_t>(media->duration);
        }
    }

    auto voicePath = asana->englishVoicePath();
    int64_t voiceLength = voicePath ? static_cast<int64_t>(std::ceil(Media::MediaInfo::durationOfFile(*voicePath))) : 0;
    if (voiceLength == 0)
        voiceLength = FallbackDuration;
    asana->setDuration(std::max(videoLength, voiceLength));
    if (asana->objectID() == 0) {
        // A new asana: its maker drops the record and the files when this fails.
        if (m_dbOwnManager->saveObject(asana))
            return written;
        Foundation::Log::message("error: cannot save a new own asana");
        return false;
    }
    return m_dbOwnManager->saveChanges("an own asana") && written;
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
        if (path)
            FileSystem::remove(*path);
    }
    resetAsanas();
    return true;
}

void AsanasManager::resetAsanas()
{
    m_asanasByLevel.reset();
    m_groupedAsanas.clear();
}

std::shared_ptr<AsanaLevel> AsanasManager::ownAsanaLevel(int64_t identifier)
{
    if (!m_dbOwnManager)
        return nullptr;
    if (fetchAll<AsanaLevel>(m_dbOwnManager.get()).empty())
        addOwnAsanasLevels();
    return fetchFirst<AsanaLevel>(m_dbOwnManager.get(), "identifier", Store::Argument(identifier));
}

std::shared_ptr<AsanaPositionType> AsanasManager::ownAsanaPositionType(int64_t identifier)
{
    if (!m_dbOwnManager)
        return nullptr;
    if (fetchAll<AsanaPositionType>(m_dbOwnManager.get()).empty())
        addOwnAsanasPositionTypes();
    return fetchFirst<AsanaPositionType>(m_dbOwnManager.get(), "identifier", Store::Argument(identifier));
}

void AsanasManager::addOwnAsanasLevels()
{
    if (m_dbOwnManager)
        addLevelsWithManager(*m_dbOwnManager);
}

void AsanasManager::addOwnAsanasPositionTypes()
{
    if (m_dbOwnManager)
        addPositionTypesWithManager(*m_dbOwnManager);
}

namespace {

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
            context->rollback();
            return;
        }
        object->setIdentifier(identifier);
        object->setTitle(Foundation::Strings::localized(keyPrefix + std::to_string(identifier), "Localizable_Asanas"));
    }
    // The whole set is stored at once, so a refusal leaves the set the store had.
    manager.saveChanges("the own asanas' levels and position types");
}

}

void AsanasManager::addLevelsWithManager(HXDataBaseManager& manager)
{
    seed<AsanaLevel>(manager, 4, "AsanaLevel_");
}

void AsanasManager::addPositionTypesWithManager(HXDataBaseManager& manager)
{
    seed<AsanaPositionType>(manager, 9, "AsanaPositionType_");
}

void AsanasManager::updateAsanasDurationsForAllLocalizations()
{
    for (auto const& asana : fetchAll<Asana>(m_dbManager.get())) {
        if (asana->isBreathing().value_or(false))
            continue;
        int64_t longest = 0;
        for (auto const& path : asana->voiceAllLocalizationsPathes())
            longest = std::max(longest, static_cast<int64_t>(std::ceil(Media::MediaInfo::durationOfFile(path))));
        asana->setDuration(longest > 0 ? longest : FallbackDuration);
        // The bundle's catalogue is opened read-only, so this save fails and the lengths stay in memory.
        m_dbManager->saveObject(asana);
    }
}
