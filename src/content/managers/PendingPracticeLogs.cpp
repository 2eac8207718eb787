/*
 * Finished practices are held in a per-folder map in memory and, where the disk allows, in a plist
 * in the same user folder. Keeping one rounds its date, adds it to the map and at once tries to
 * move the folder's whole map entry into the list; what cannot be written stays in the map for a
 * later attempt. Reading merges both places, and forgetting removes from both. Practices have no
 * key of their own: they are matched by comparing every field, so a date must have been rounded
 * the same way before two copies can be equal.
 */
#include "PendingPracticeLogs.h"

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/StoredList.h>

#include <algorithm>
#include <cmath>
#include <map>

using Foundation::FileSystem;

namespace {

// Per user folder, the practices this run holds that the folder's list does not. Never destroyed, so
// nothing that runs while the process ends can meet it gone.
std::map<std::string, std::vector<PendingPracticeLogs::Practice>>& heldInMemory()
{
    static auto* held = new std::map<std::string, std::vector<PendingPracticeLogs::Practice>>();
    return *held;
}

// Entries that do not convert are counted and skipped, so one bad entry does not cost the others.
// Since callers write back what they got from here, a skipped entry is gone after the next
// rewrite.
std::vector<PendingPracticeLogs::Practice> readList(std::string const& path)
{
    std::vector<PendingPracticeLogs::Practice> found;
    Foundation::StoredList::Kind kind;
    kind.type = Foundation::Value::Type::Array;
    kind.maxFileBytes = PendingPracticeLogs::MaxFileBytes;
    auto list = Foundation::StoredList::read(path, kind);
    if (!list)
        return found;
    size_t skipped = 0;
    for (auto const& entry : list->asArray()) {
        if (auto practice = PendingPracticeLogs::practice(entry))
            found.push_back(std::move(*practice));
        else
            ++skipped;
    }
    if (skipped)
        Foundation::Log::message("%@: %d entries are not practices and are left out", path, int64_t(skipped));
    return found;
}

// Writes the list, or removes it when it holds nothing.
bool writeList(std::string const& path, std::vector<PendingPracticeLogs::Practice> const& practices)
{
    if (practices.empty())
        return FileSystem::remove(path);
    Foundation::Array entries;
    for (auto const& practice : practices)
        entries.push_back(PendingPracticeLogs::entry(practice));
    return Foundation::Plist::writeFile(path, Foundation::Value(std::move(entries)));
}

// Equality covers all fields, so two practices that differ only in their start by a millisecond
// both stay.
void addOnce(std::vector<PendingPracticeLogs::Practice>& list, PendingPracticeLogs::Practice const& practice)
{
    if (std::find(list.begin(), list.end(), practice) == list.end())
        list.push_back(practice);
}

}

std::string PendingPracticeLogs::path(std::string const& userFolder)
{
    return Foundation::Paths::join(userFolder, FileName);
}

std::string PendingPracticeLogs::reservePath(std::string const& userFolder)
{
    return Foundation::Paths::join(userFolder, ReserveName);
}

bool PendingPracticeLogs::reserveRoom(std::string const& userFolder)
{
    auto reserve = reservePath(userFolder);
    // A reserve shorter than ReserveBytes, or one whose size cannot be read, counts as missing and
    // is written anew.
    if (FileSystem::isFile(reserve) && FileSystem::fileSize(reserve).value_or(0) >= ReserveBytes)
        return true;
    if (userFolder.empty() || !FileSystem::isDirectory(userFolder))
        return false;
    // Written out, never sparse, so that its blocks are really taken and come free when it goes.
    return FileSystem::writeFileAtomically(reserve, std::string(ReserveBytes, '\0'));
}

// Gives the same double that reading the stored integer back gives, which lets a held practice
// equal its listed copy. For example 12.3456 s becomes 12346 ms and so 12.346, and the list's
// 12346 divided by 1000 is 12.346 again.
Foundation::Date PendingPracticeLogs::keptDate(Foundation::Date date)
{
    return Foundation::Date { std::round(date.seconds * 1000.0) / 1000.0 };
}

Foundation::Value PendingPracticeLogs::entry(Practice const& practice)
{
    Foundation::Dictionary entry;
    entry.set("Name", practice.name);
    entry.set("LevelTitle", practice.levelTitle);
    entry.set("Duration", practice.duration);
    // Milliseconds as an integer: a list's own dates keep only whole seconds.
    entry.set("Start", int64_t(std::llround(practice.date.seconds * 1000.0)));
    // The two program fields are written only when set, and practice() reads a missing one back as
    // an empty optional, so the round trip keeps equality.
    if (practice.programIdentifier)
        entry.set("ProgramIdentifier", *practice.programIdentifier);
    if (practice.programUUID)
        entry.set("ProgramUUID", *practice.programUUID);
    return Foundation::Value(std::move(entry));
}

std::optional<PendingPracticeLogs::Practice> PendingPracticeLogs::practice(Foundation::Value const& entry)
{
    if (!entry.isDictionary())
        return std::nullopt;
    auto const& fields = entry.asDictionary();
    auto const& name = fields.get("Name");
    auto const& levelTitle = fields.get("LevelTitle");
    auto const& duration = fields.get("Duration");
    auto const& start = fields.get("Start");
    auto const& identifier = fields.get("ProgramIdentifier");
    auto const& uuid = fields.get("ProgramUUID");
    if (!name.isString() || !levelTitle.isString() || !duration.isInteger() || !start.isInteger())
        return std::nullopt;
    // The program fields may be absent, but one present with the wrong type rejects the whole
    // entry rather than losing its link to a program.
    if ((!identifier.isNull() && !identifier.isInteger()) || (!uuid.isNull() && !uuid.isString()))
        return std::nullopt;
    Practice practice;
    practice.name = name.asString();
    practice.levelTitle = levelTitle.asString();
    practice.duration = duration.toInt();
    practice.date = Foundation::Date { double(start.toInt()) / 1000.0 };
    if (identifier.isInteger())
        practice.programIdentifier = identifier.toInt();
    if (uuid.isString())
        practice.programUUID = uuid.asString();
    return practice;
}

bool PendingPracticeLogs::keep(std::string const& userFolder, Practice const& given)
{
    auto practice = given;
    practice.date = keptDate(given.date);
    // The practice goes into memory before any disk access, so a failed write still leaves it held
    // for this run.
    addOnce(heldInMemory()[userFolder], practice);
    // This also writes practices that earlier failed attempts left in memory for the folder.
    return persist(userFolder);
}

bool PendingPracticeLogs::any(std::string const& userFolder)
{
    auto found = heldInMemory().find(userFolder);
    if (found != heldInMemory().end() && !found->second.empty())
        return true;
    // Only the file's existence is tested, so a list without a single usable entry also gives
    // true; forget() removes such a list.
    return FileSystem::exists(path(userFolder));
}

std::vector<PendingPracticeLogs::Practice> PendingPracticeLogs::practices(std::string const& userFolder)
{
    auto all = readList(path(userFolder));
    if (auto found = heldInMemory().find(userFolder); found != heldInMemory().end()) {
        for (auto const& practice : found->second)
            addOnce(all, practice);
    }
    // The sort is stable: practices with the same start keep the order in which they were merged,
    // the list's before those held in memory.
    std::stable_sort(all.begin(), all.end(), [](Practice const& a, Practice const& b) { return a.date < b.date; });
    return all;
}

bool PendingPracticeLogs::persist(std::string const& userFolder)
{
    auto found = heldInMemory().find(userFolder);
    if (found == heldInMemory().end() || found->second.empty())
        return true;
    auto listPath = path(userFolder);
    auto listed = readList(listPath);
    auto all = listed;
    for (auto const& practice : found->second)
        addOnce(all, practice);
    // addOnce() only appends, so equal sizes mean that the list already holds everything and no
    // write is needed. With two listed and two held, one of them in both, the sizes are 2 and 3
    // and the list is written.
    if (all.size() != listed.size() && !writeList(listPath, all)) {
        // The disk may be full: the reserve makes room for the list.
        auto reserve = reservePath(userFolder);
        // The order matters: the reserve is given up only after a plain write has failed, and the
        // second write is tried only if removing it succeeded. On failure the memory entry stays
        // as it was.
        if (!FileSystem::exists(reserve) || !FileSystem::remove(reserve) || !writeList(listPath, all))
            return false;
        Foundation::Log::message("%@: written in the room of its reserve", listPath);
    }
    // Reached only once the list holds every one of these practices, so dropping them from memory
    // loses nothing.
    heldInMemory().erase(found);
    return true;
}

bool PendingPracticeLogs::forget(std::string const& userFolder, std::vector<Practice> const& recorded)
{
    // The recorded practices must carry the date as kept, to the millisecond, or they match
    // nothing here.
    auto isRecorded = [&](Practice const& practice) { return std::find(recorded.begin(), recorded.end(), practice) != recorded.end(); };
    if (auto found = heldInMemory().find(userFolder); found != heldInMemory().end()) {
        std::erase_if(found->second, isRecorded);
        if (found->second.empty())
            heldInMemory().erase(found);
    }
    auto listPath = path(userFolder);
    if (!FileSystem::exists(listPath))
        return true;
    auto listed = readList(listPath);
    auto left = listed;
    std::erase_if(left, isRecorded);
    // Nothing matched, so the file can stay as it is. An empty result still goes on to
    // writeList(), which removes the file, even when no usable entry was read from it.
    if (left.size() == listed.size() && !left.empty())
        return true;
    if (writeList(listPath, left))
        return true;
    Foundation::Log::message("error: %@ could not be rewritten: it still names practices now recorded", listPath);
    return false;
}

void PendingPracticeLogs::forgetThisRun()
{
    // Lists on the disk are untouched, so practices() still finds what was persisted.
    heldInMemory().clear();
}
