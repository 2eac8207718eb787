#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Finished practices that the user's program store refused (the disk full, the folder not writable),
// kept until the store takes them, so that none is lost without a word. Each user folder has its own
// list: what this run keeps is held in memory, and written into the folder's "PendingPractices.plist"
// (to a temporary name, then renamed) whenever that file can be written, so that a practice kept there
// outlives the run and is recorded at a later start. The program manager records them
// (ProgramsManager::recordPendingPracticeLogs) and then forgets them here. Used on the main thread only.
//
// A disk that ran full has no room for the list either; so the folder holds a small reserve file
// ("PendingPractices.reserve", made while there is room), which is given up to make room for the list
// when it cannot be written otherwise.
class PendingPracticeLogs {
public:
    // What a practice log holds, and which of the user's programs it belongs to.
    struct Practice {
        std::string name;
        std::string levelTitle;
        int64_t duration { 0 };
        // The practice's start, to the millisecond, which is how the list keeps it.
        Foundation::Date date;
        // A copy of a ready-made program is found by its identifier, an own program by its UUID.
        std::optional<int64_t> programIdentifier;
        std::optional<std::string> programUUID;

        bool operator==(Practice const&) const = default;
    };

    static constexpr char const* FileName = "PendingPractices.plist";
    // A list larger than this was never written here: it is set aside unread.
    static constexpr uint64_t MaxFileBytes = 1 << 20;

    static constexpr char const* ReserveName = "PendingPractices.reserve";
    static constexpr size_t ReserveBytes = 64 * 1024;

    static std::string path(std::string const& userFolder);
    static std::string reservePath(std::string const& userFolder);
    // Makes the reserve file when it is missing and there is room for it; true when it is there.
    static bool reserveRoom(std::string const& userFolder);
    // The date as a kept practice holds it (whole milliseconds).
    static Foundation::Date keptDate(Foundation::Date date);

    // Keeps the practice for the folder; true when the folder's list now holds it, so that it outlives
    // this run, false when it is held for this run only.
    static bool keep(std::string const& userFolder, Practice const& practice);
    // Whether anything is kept for the folder, in memory or in its list; reads no file.
    static bool any(std::string const& userFolder);
    // Every practice kept for the folder, the list's and this run's, each once, oldest first. A list
    // that cannot be read is set aside under a dated name, and what it held is lost to this call only.
    static std::vector<Practice> practices(std::string const& userFolder);
    // Writes what only this run holds into the folder's list; true when nothing is left in memory only.
    static bool persist(std::string const& userFolder);
    // Forgets the practices, which are now recorded: in memory, and in the folder's list (removed when
    // it holds no other). False when the list could not be rewritten; it then still names them, and a
    // later recording finds them recorded.
    static bool forget(std::string const& userFolder, std::vector<Practice> const& recorded);

    // Forgets what every folder's practices held in memory, as a new run starts with (tests).
    static void forgetThisRun();

    // The list's form of a practice and back; nothing for an entry that is not one.
    static Foundation::Value entry(Practice const& practice);
    static std::optional<Practice> practice(Foundation::Value const& entry);
};
