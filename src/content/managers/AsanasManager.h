#pragma once

#include "AsanaInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;
class AsanaLevel;
class AsanaPositionType;
class HXDataBaseManager;
class OwnAsanaFiles;

// One group of an asana list: a catalogue position type and the level's asanas of that type.
struct AsanaPositionTypeGroup {
    std::shared_ptr<AsanaPositionType> positionType; // "AsanaPositionType"
    std::vector<std::shared_ptr<Asana>> asanas;      // "AsanasArray"
};

// The one owner of the asana catalogue (read-only, from the bundle) and the current user's own-asana
// store. Answers every question about asanas and keeps the user's own asanas with their media files.
// Level 5 in the grouped lists means every asana of both stores. Objects it hands out stay valid
// while this instance lives. Used on the main thread only.
class AsanasManager {
public:
    using AsanaList = std::vector<std::shared_ptr<Asana>>;

    // An own asana's photo is stored at this size, upright, whatever shape it was given in.
    static constexpr int OwnAsanaPhotoWidth = 320;
    static constexpr int OwnAsanaPhotoHeight = 480;

    static AsanasManager& manager();
    static void update();
    static AsanasManager* alloc();
    static AsanasManager* hiddenAlloc();
    ~AsanasManager();
    AsanasManager(AsanasManager const&) = delete;
    AsanasManager& operator=(AsanasManager const&) = delete;

    // Lists and lookups.
    AsanaList asanas();
    AsanaList sortedAsanas() { return asanas(); }
    std::map<int64_t, AsanaList> const& asanasByLevelDictionary();
    std::optional<AsanaList> asanasWithLevel(int level);
    int asanaLevelCount();
    std::shared_ptr<Asana> asanaWithIdentifier(std::optional<std::string> const& identifier);
    std::vector<std::shared_ptr<AsanaLevel>> levels();
    std::vector<std::shared_ptr<AsanaPositionType>> positionTypes();
    std::shared_ptr<AsanaLevel> asanaLevel(int identifier);
    std::shared_ptr<AsanaPositionType> asanaPositionType(int identifier);
    std::shared_ptr<AsanaPositionType> asanaPositionTypeForPositionType(int64_t identifier);
    std::shared_ptr<Asana> asanaWithPhotoName(std::string const& photo);
    std::optional<AsanaList> asanasWithPhotoName(std::string const& photo);
    HXDataBaseManager* dbManager() const { return m_dbManager.get(); }
    // Null while no user is loaded.
    HXDataBaseManager* dbOwnManager() const { return m_dbOwnManager.get(); }

    // Grouped lists (level 1 to 4, or 5 for all; index from 0).
    std::vector<AsanaPositionTypeGroup> const& groupedAsanasWithLevel(int level);
    std::optional<AsanaPositionTypeGroup> positionTypeGroupAtIndex(int index, int level);
    int asanasPositionTypeCountWithLevel(int level);
    std::optional<AsanaList> asanasWithLevel(int level, int positionTypeIndex);
    std::shared_ptr<AsanaPositionType> asanaPositionTypeWithLevel(int level, int positionTypeIndex);
    int positionTypeWithLevel(int level, int positionTypeIndex);

    // Own asanas, each change stored whole or not at all, also across a stop (OwnAsanaFiles): the
    // media files are put in place first, then the record is saved; when either fails, the record
    // and the files stay as they were (a new asana is not kept). Null (nothing stored) when the
    // info names an identifier that is not a UUID, no user is loaded, or a file or the record
    // cannot be written.
    std::shared_ptr<Asana> addOwnAsanaWithAsanaInfo(AsanaInfo const& info);
    // False, changing nothing, for a catalogue asana or an identifier that is not a UUID, or when
    // a media file or the record cannot be written.
    bool updateAsana(std::shared_ptr<Asana> const& asana, AsanaInfo const& info);
    // A new own asana whose record is made and whose files are named in `files` (noted there as
    // created), but nothing is put in place or saved: for a caller that stores several changes
    // together (ImportUnit), which prepares the levels and position types first, puts the files in
    // place, sets the durations (setDurationOfOwnAsana) and saves. Null when the info is refused or
    // a file cannot be named; the caller then drops the store's unsaved changes.
    std::shared_ptr<Asana> insertOwnAsanaWithAsanaInfo(AsanaInfo const& info, OwnAsanaFiles& files);
    // The duration of an own asana whose new files are in place: the longer of its video and its
    // voice (the lengths the info gives; a voice's without one, its file's; a film's, none without
    // one); 40 s without either.
    void setDurationOfOwnAsana(Asana& asana, AsanaInfo const& info);
    // Seeds the own-asana store's levels and position types when it has none, so that a change
    // begun afterwards is never saved half made by the seeding.
    void prepareOwnLevelsAndPositionTypes();
    // Removes an own asana together with its media files; nothing for null or a catalogue asana.
    // False (logged; the asana and its files stay) when the store refuses the removal.
    bool removeOwnAsana(std::shared_ptr<Asana> const& asana);
    void resetAsanas();
    std::shared_ptr<AsanaLevel> ownAsanaLevel(int64_t identifier);
    std::shared_ptr<AsanaPositionType> ownAsanaPositionType(int64_t identifier);
    void addOwnAsanasLevels();
    void addOwnAsanasPositionTypes();
    static void addLevelsWithManager(HXDataBaseManager& manager);
    static void addPositionTypesWithManager(HXDataBaseManager& manager);
    void updateAsanasDurationsForAllLocalizations();

    // Points the content rules' asana lookups at whichever instance is current (made on demand).
    static void installContentHooks();

private:
    AsanasManager();
    void hiddenInit();
    // Sets the asana from the info and names its new media files in `files`; nothing is put in
    // place or saved. False when a file cannot be named (the record's unsaved changes and the files
    // stay for the caller to drop).
    bool applyAsanaInfo(Asana& asana, AsanaInfo const& info, OwnAsanaFiles& files);

    std::unique_ptr<HXDataBaseManager> m_dbManager;
    std::unique_ptr<HXDataBaseManager> m_dbOwnManager;
    std::optional<std::map<int64_t, AsanaList>> m_asanasByLevel;
    std::map<int64_t, std::shared_ptr<AsanaLevel>> m_ownLevels;
    std::map<int64_t, std::shared_ptr<AsanaPositionType>> m_ownPositionTypes;
    std::map<int, std::vector<AsanaPositionTypeGroup>> m_groupedAsanas;
};
