#pragma once

#include <AsanaInfo.h>
#include <EditItem.h>

#include <foundation/Value.h>
#include <helpers/SharedFileLimits.h>
#include <ui/AlertView.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;
class Program;

namespace Archive {
class UnpackedFolder;
class ZipWriter;
}

// Keys of the program record ("program.qjwp"), its pose records and the asana records ("asanas.qjwa").
inline constexpr char ShareManagerProgramIdentifierKey[] = "ShareManagerProgramIdentifierKey";
inline constexpr char ShareManagerProgramNameKey[] = "ShareManagerProgramNameKey";
inline constexpr char ShareManagerProgramDurationKey[] = "ShareManagerProgramDurationKey";
inline constexpr char ShareManagerProgramPosesKey[] = "ShareManagerProgramPosesKey";
inline constexpr char ShareManagerPoseAsanaIdentifierKey[] = "ShareManagerPoseAsanaIdentifierKey";
inline constexpr char ShareManagerPoseDurationKey[] = "ShareManagerPoseDurationKey";
inline constexpr char ShareManagerPoseBreathCountKey[] = "ShareManagerPoseBreathCountKey";
inline constexpr char ShareManagerAsanaIdentifierKey[] = "ShareManagerAsanaIdentifierKey";
inline constexpr char ShareManagerAsanaNameKey[] = "ShareManagerAsanaNameKey";
inline constexpr char ShareManagerAsanaSanskritNameKey[] = "ShareManagerAsanaSanskritNameKey";
inline constexpr char ShareManagerAsanaInformationKey[] = "ShareManagerAsanaInformationKey";
inline constexpr char ShareManagerAsanaDurationKey[] = "ShareManagerAsanaDurationKey";
inline constexpr char ShareManagerAsanaThumbKey[] = "ShareManagerAsanaThumbKey";
inline constexpr char ShareManagerAsanaPhotoKey[] = "ShareManagerAsanaPhotoKey";
inline constexpr char ShareManagerAsanaFullscreenPhotoKey[] = "ShareManagerAsanaFullscreenPhotoKey";
inline constexpr char ShareManagerAsanaVoiceKey[] = "ShareManagerAsanaVoiceKey";
inline constexpr char ShareManagerAsanaVideoKey[] = "ShareManagerAsanaVideoKey";
inline constexpr char ShareManagerAsanaPositionTypeKey[] = "ShareManagerAsanaPositionTypeKey";
inline constexpr char ShareManagerAsanaLevelKey[] = "ShareManagerAsanaLevelKey";

// The one writer and reader of shared program and asana files: a ZIP ("qjw") holding
// "program.qjwp" (a program record), "asanas.qjwa" (own-asana records) and the media of those
// asanas, each named after the asana's identifier.
//
// Shared files come from other people, so the import trusts nothing in them: the archive is
// unpacked by the confined unpack into a new private folder (never into the sharing folder), media
// are taken only under the names that the asana identifiers give, records are checked before
// anything is stored (their texts cleaned as server texts are, names and descriptions bounded as
// the forms bound them, names left blank given the default name), and a file that cannot be taken as a whole is refused with an alert that says why. Only
// the current user's stores and own-asana folder are written.
//
// An import is one unit. A worker thread unpacks the file, reads and checks its lists and makes
// the asanas' pictures, while the window goes on (a long import shows its progress over it); then
// the main thread stores the new asanas and the new program together (ImportUnit), or nothing of
// them. Stored asanas and programs are offered for replacement afterwards, each answer its own
// change. Imports run one at a time, in the order they were asked for.
//
// Used through its class operations. An instance lives only while a replace prompt of an import is
// on screen: the prompt holds it, and it holds the import's private folder, which goes with it.
// Main thread only.
class ShareManager final : public UI::AlertViewDelegate, public std::enable_shared_from_this<ShareManager> {
public:
    static constexpr int ProgramAlertTag = 1;
    static constexpr int AsanaAlertTag = 2;

    // What an import accepts: the counts of records and poses, and the sizes of the archive (also
    // the largest file a share writes), of its unpacked contents, of each property list and of a
    // photo.
    static constexpr size_t MaxRecords = 1000;
    static constexpr size_t MaxPoses = 1000;
    static constexpr size_t MaxEntries = 4096;
    static constexpr uint64_t MaxArchiveBytes = SharedFileMaximumBytes;
    static constexpr uint64_t MaxUnpackedBytes = 1ull << 30;
    static constexpr uint64_t MaxListBytes = 8ull << 20;
    // The values a list may stand for once its shared references are counted each time they are
    // named (its bytes count against MaxListBytes the same way): a thousand records of a few
    // dozen values each, a thousand poses.
    static constexpr uint64_t MaxListValues = 128 * 1024;
    static constexpr int MaxPhotoSide = 4096;
    static constexpr int64_t MaxPoseDuration = 36000;
    static constexpr int64_t MaxPoseBreathCount = 1000;
    // A received file whose import was started this often and never ended (the application stopped
    // during it) is not tried again.
    static constexpr int64_t MaxImportAttempts = 2;
    // An import still preparing after this long shows its progress, refreshed at this interval.
    static constexpr double ProgressDelay = 0.5;
    static constexpr double ProgressInterval = 0.25;

    // "Sharing" in the library folder; creates nothing.
    static std::string shareFolderPath();
    // Its folder "out", where outgoing files are written.
    static std::string outgoingFolderPath();

    // Writes "program.qjw" (a user program) or "asana.qjw" (an own asana) into the outgoing folder
    // and returns its path; empty, leaving no file, for a read-only program, a catalogue asana,
    // when the file cannot be written or when it would be larger than another copy receives
    // (MaxArchiveBytes; lastArchiveWasTooLarge() then tells so).
    static std::string archiveForProgram(std::shared_ptr<Program> const& program);
    static std::string archiveForAsana(std::shared_ptr<Asana> const& asana);
    static bool lastArchiveWasTooLarge();
    // Whether a written file is one that another copy takes (receiving and import have the same
    // limit).
    static bool isReceivable(std::string const& archive);
    // Removes what the shares of this run wrote into the outgoing folder, and that folder once it is
    // empty; received files waiting in the sharing folder stay.
    static void cleanSharedFiles();

    // Imports a shared file into the current user's stores: nothing for a path without the
    // extension "qjw"; returns at once, and the import ends later (replace prompts later still).
    // The file is opened before this returns, so the caller may remove it then. A file waiting in
    // the sharing folder (a received file) is removed once its import has ended, unless nothing of
    // it could be stored or the user changed meanwhile: then it waits for another try. One whose
    // import was started MaxImportAttempts times without ending is dropped with an alert naming it.
    // A file already on its way is not imported twice.
    static void addContentFromArchiveWithPath(std::string const& path, bool facebookRewarded);
    // Whether an import is on its way (waiting, or being read and checked).
    static bool isImporting();
    // Removes the private folders of imports that a stopped run left; the shell calls it when a user
    // is loaded, once what those imports stored has been settled (ImportUnit::recover).
    static void finishStoppedImports();
    // The decline of received files: empties the sharing folder of its sub-folders and of its
    // "qjw", "qjwa" and "qjwp" files; other files stay.
    static void cleanReceivedFiles();

    // The records. Nothing for a read-only program or an asana that is not own.
    static std::optional<Foundation::Dictionary> dictionaryForProgram(std::shared_ptr<Program> const& program);
    static std::optional<Foundation::Dictionary> dictionaryForAsana(std::shared_ptr<Asana> const& asana);
    // Adds the asana's photo, English voice and video files (those that exist) under their own
    // names, each name once.
    static void addFilesToArchive(Archive::ZipWriter& archive, std::shared_ptr<Asana> const& asana);
    // "name|duration" followed by "duration|breathCount" of each pose; nothing for a read-only program.
    static std::optional<std::string> csvStringForProgram(std::shared_ptr<Program> const& program);

    // The steps of a received program record: poses whose asana is stored, with the duration and
    // breath count they carry when those are whole numbers in range.
    static std::vector<EditItem> asanaEditItemsForDictionary(Foundation::Dictionary const& program);
    // The asana-info of a received asana record, its texts cleaned and its names and description
    // bounded (a name left blank by the cleaning gets the default name, but only without `notes`);
    // its media are the files of the unpacked folder named after the record's identifier (the file
    // names inside the record are not used): the photo made into the JPEG files the asana keeps
    // (written into that folder), the voice and the video with their lengths. Safe on a worker thread
    // when `notes` is given: the log lines go there instead of to the log.
    static AsanaInfo asanaInfoForDictionary(Foundation::Dictionary const& asana, std::string const& folder,
        std::vector<std::string>* notes = nullptr);

    // The prompt chain of one import.
    void updateAsanasWithAlert(bool alert);
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;
    std::vector<Foundation::Dictionary> const& asanas() const { return m_asanas; }
    std::optional<Foundation::Dictionary> const& programDictionary() const { return m_programDictionary; }

private:
    friend class ShareImportQueue;

    ShareManager(std::string userUUID, std::shared_ptr<Archive::UnpackedFolder> folder);
    bool belongsToCurrentUser() const;
    void showPrompt(int tag, std::string const& title, std::vector<std::string> const& otherButtons);
    void replaceLastAsana();
    void replaceProgram();

    std::vector<Foundation::Dictionary> m_asanas;
    // The asana-infos the import made for those records, by identifier in upper case.
    std::map<std::string, AsanaInfo> m_infos;
    std::optional<Foundation::Dictionary> m_programDictionary;
    std::string m_userUUID;
    std::shared_ptr<Archive::UnpackedFolder> m_folder;
};
