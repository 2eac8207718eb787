#pragma once

#include <PendingPracticeLogs.h>
#include <foundation/Value.h>
#include <media/MediaItemCollection.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;
#include <EditItem.h>
class HXDataBaseManager;
class Playlist;
class Pose;
class Program;
class ProgramLevel;
class ProgramLog;
class ProgramStyle;
class ProgramTarget;

// Posted with the added program (std::shared_ptr<Program>) as object, also when a ready-made program
// the user already has is added again; the object is then the existing copy.
extern char const* const MyProgramAddedNotification;
// Posted when practices kept while the store refused them have been recorded, with no object.
extern char const* const PendingPracticeLogsRecordedNotification;

// One group of ready-made programs: a level ("ProgramLevel") or a goal ("ProgramTarget") and its
// programs ("ProgramsArray"), ascending by stored name.
struct ProgramLevelGroup {
    std::shared_ptr<ProgramLevel> level;
    std::vector<std::shared_ptr<Program>> programs;
};
struct ProgramTargetGroup {
    std::shared_ptr<ProgramTarget> target;
    std::vector<std::shared_ptr<Program>> programs;
};

// The one owner of the program catalogue (read-only, from the bundle) and the current user's program
// store: ready-made programs and their groups, the program finder, the user's own programs and added
// copies, their steps, practice logs, playlists and tracks. Objects it hands out stay valid while this
// instance lives. Used on the main thread only.
class ProgramsManager {
public:
    using ProgramList = std::vector<std::shared_ptr<Program>>;

    static ProgramsManager& manager();
    static void update();
    static ProgramsManager* alloc();
    static ProgramsManager* hiddenAlloc();
    // The user store's manager of the shared instance (the class-level accessor).
    static HXDataBaseManager* currentDbManager();
    ~ProgramsManager();
    ProgramsManager(ProgramsManager const&) = delete;
    ProgramsManager& operator=(ProgramsManager const&) = delete;

    HXDataBaseManager* dbQRManager() const { return m_dbQRManager.get(); }
    // Null while no user is loaded.
    HXDataBaseManager* dbManager() const { return m_dbManager.get(); }

    // Catalogue and user programs.
    static std::optional<std::string> componentOfString(std::optional<std::string> const& string, int index,
        std::string const& separator);
    void removeFromAllEditableProgramsPosesWithOwnAsanaIdentifier(std::string const& identifier);
    void removeIfItContainsFromProgram(std::shared_ptr<Program> const& program, std::string const& asanaIdentifier);
    ProgramList myPrograms();
    std::shared_ptr<Program> userProgramWithId(int64_t identifier);
    std::shared_ptr<Program> ownProgramWithIdentifier(int64_t identifier) { return userProgramWithId(identifier); }
    std::optional<ProgramList> readonlyPrograms();
    ProgramList editablePrograms();
    bool editableProgramExistWithUUID(std::optional<std::string> const& uuid);
    std::shared_ptr<Program> quickReceiptProgramWithIdentifier(int64_t identifier);
    std::shared_ptr<Program> qrProgramWithProgramID(int64_t identifier) { return quickReceiptProgramWithIdentifier(identifier); }
    // False when a new identifier could not be stored.
    bool updateProgramIdentifierIfNeeded(std::shared_ptr<Program> const& program);
    std::vector<std::shared_ptr<Pose>> sortedPosesForProgram(std::shared_ptr<Program> const& program) const;
    ProgramList quickReceiptPrograms();
    // Saves that the store refuses are logged and leave the store and the objects as they were; the
    // operations a screen waits on say so with false (or no program).
    bool removeMyProgram(std::shared_ptr<Program> const& program);
    void updateDurationForProgram(std::shared_ptr<Program> const& program);
    void durationAsAsanaVoiceDurationForPose(std::shared_ptr<Pose> const& pose);
    bool updateMyProgram(std::shared_ptr<Program> const& program, std::string const& name, std::vector<std::shared_ptr<Asana>> const& asanas);
    bool updateMyProgram(std::shared_ptr<Program> const& program, std::string const& name, std::vector<EditItem> const& items);
    bool updateMyProgram(std::shared_ptr<Program> const& program, std::string const& name, std::vector<std::shared_ptr<Asana>> const& asanas,
        std::vector<int64_t> const& durations);
    bool updateMyProgram(std::shared_ptr<Program> const& program, bool facebookRewarded);
    // False when the user already had the program (then posted again with the copy) or the store
    // refused the copy (then nothing is posted).
    bool addMyProgramWithQuickReceiptProgram(std::shared_ptr<Program> const& quickReceiptProgram);
    std::shared_ptr<Program> addMyProgramWithName(std::string const& name, std::vector<EditItem> const& items,
        std::optional<std::string> const& uuid);
    // The same program made in the store but neither saved nor posted: for a caller that stores it
    // together with other changes (ImportUnit), and then posts it with postMyProgramAdded. Null when
    // it cannot be made; the caller then drops the store's unsaved changes.
    std::shared_ptr<Program> insertMyProgramWithName(std::string const& name, std::vector<EditItem> const& items,
        std::optional<std::string> const& uuid);
    void postMyProgramAdded(std::shared_ptr<Program> const& program) { postAdded(program); }
    bool addMyProgramWithName(std::string const& name, std::vector<std::shared_ptr<Asana>> const& asanas);
    std::shared_ptr<Program> ownProgramWithUUID(std::optional<std::string> const& uuid);

    // Groups of ready-made programs and the program finder.
    std::vector<ProgramLevelGroup> const& groupedPrograms();
    std::vector<ProgramTargetGroup> const& groupedByTargetPrograms();
    void reset();
    std::vector<std::shared_ptr<ProgramLevel>> programLevels();
    std::vector<std::shared_ptr<ProgramStyle>> programStyles();
    std::vector<std::shared_ptr<ProgramTarget>> programTargets();
    std::shared_ptr<ProgramLevel> programLevel(int identifier);
    std::shared_ptr<ProgramStyle> programStyle(int identifier);
    std::shared_ptr<ProgramTarget> programTarget(int identifier);
    std::shared_ptr<Program> findProgramWithAge(int age, int weight, std::vector<std::shared_ptr<ProgramTarget>> const& targets,
        std::shared_ptr<ProgramLevel> const& level, std::shared_ptr<ProgramStyle> const& style, int minDuration, int maxDuration,
        bool neededAnalyzeDurations);
    ProgramList findProgramWithAge(int age, int weight, std::vector<std::shared_ptr<ProgramTarget>> const& targets,
        std::shared_ptr<ProgramLevel> const& level, std::shared_ptr<ProgramStyle> const& style, int duration);
    int quickReceiptProgramLevelCount();
    ProgramList quickReceiptProgramsAtIndex(int index);
    std::shared_ptr<ProgramLevel> quickReceiptProgramLevelAtIndex(int index);
    int quickReceiptProgramTargetCount();
    ProgramList quickReceiptProgramsGroupedByTargetAtIndex(int index);
    std::shared_ptr<ProgramTarget> quickReceiptProgramTargetAtIndex(int index);

    // Practice logs, playlists and tracks.
    void savePlaylistMap();
    // Playlist identifier to the songs' persistent identifiers, as kept in "playlists.archive".
    std::map<int64_t, std::vector<uint64_t>>& playlistMap();
    std::shared_ptr<Playlist> duplicateOfInternalPlaylist(std::shared_ptr<Playlist> const& playlist);
    std::vector<std::string> trackFilenamesToDownload();
    std::vector<std::shared_ptr<Playlist>> internalPlaylists();
    std::optional<std::vector<std::shared_ptr<Playlist>>> userPlaylists();
    std::optional<Media::MediaItemCollection> itemCollectionWithPlaylistID(int64_t identifier);
    std::shared_ptr<Playlist> playlistWithID(int64_t identifier);
    std::shared_ptr<Playlist> addPlaylistWithName(std::string const& title, Media::MediaItemCollection const& collection);
    bool updatePlaylist(std::shared_ptr<Playlist> const& playlist, Media::MediaItemCollection const& collection);
    bool removePlaylist(std::shared_ptr<Playlist> const& playlist);
    bool logProgram(std::shared_ptr<Program> const& program, int64_t duration, Foundation::Date date);
    // What became of a finished practice: recorded, or refused by the store and kept
    // (PendingPracticeLogs) to be recorded once the store takes it.
    struct PracticeLogOutcome {
        bool recorded { false };
        // Kept for the current user; in the user's folder (`keptInFolder`), so that a later start
        // records it, or else for this run only.
        bool kept { false };
        bool keptInFolder { false };
        // Why the store refused, as an errno value (ENOSPC, EROFS...; 0 when no reason is known), and
        // the store's file.
        int failure { 0 };
        std::string storePath;
    };
    // Logs the practice as logProgram does; a practice the store refuses is kept instead of lost.
    // Once the store takes the practice, the practices kept before are recorded too.
    PracticeLogOutcome logFinishedPractice(std::shared_ptr<Program> const& program, int64_t duration, Foundation::Date date);
    // Records every practice kept for the current user, each exactly once: one the store already
    // holds (a run that stopped after recording it, before forgetting it) is not written again. A log
    // belongs to its program while the user still has it. The number recorded now; what the store
    // refuses stays kept (and goes into the user's folder when it can).
    size_t recordPendingPracticeLogs();
    std::vector<std::shared_ptr<ProgramLog>> programLogsForDate(Foundation::Date date);
    // The logs that started at `from` or later and before `to`, in store order.
    std::vector<std::shared_ptr<ProgramLog>> programLogsFromDate(Foundation::Date from, Foundation::Date to);
    int64_t overallProgramLogsDuration();
    bool removeProgramLog(std::shared_ptr<ProgramLog> const& log);
    bool updateMyProgram(std::shared_ptr<Program> const& program, std::shared_ptr<Playlist> const& playlist);
    void addInternalTrackWithName(std::string const& title, std::string const& filename, bool isPaid);
    bool addUserTrackWithName(std::string const& title, std::string const& filename, bool isPaid);

private:
    ProgramsManager();
    void hiddenInit();

    std::string levelTitleForQuickReceiptProgram(std::shared_ptr<Program> const& program) const;
    PendingPracticeLogs::Practice practiceOf(std::shared_ptr<Program> const& program, int64_t duration, Foundation::Date date);
    // Inserts the practice's log, unsaved; false when the store cannot take even that.
    bool insertProgramLog(PendingPracticeLogs::Practice const& practice, std::shared_ptr<Program> const& program);
    bool holdsProgramLog(PendingPracticeLogs::Practice const& practice);
    bool replaceSteps(std::shared_ptr<Program> const& program, std::string const& name, size_t count,
        std::function<void(size_t, Pose&)> const& fill);
    void postAdded(std::shared_ptr<Program> const& program);
    int64_t newPlaylistIdentifier();

    std::unique_ptr<HXDataBaseManager> m_dbQRManager;
    std::unique_ptr<HXDataBaseManager> m_dbManager;
    std::optional<std::vector<ProgramLevelGroup>> m_groupedQuickReceiptProgramsArray;
    std::optional<std::vector<ProgramTargetGroup>> m_groupedByGoalQuickReceiptProgramsArray;
    std::optional<std::map<int64_t, std::vector<uint64_t>>> m_playlistByIdDictionary;
};
