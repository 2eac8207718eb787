/*
 * Opens two program stores, the bundled catalogue and the current user's own, and lists, edits,
 * adds and removes programs on them. The shared instance is built on the first call of manager()
 * and dropped by update(), so the call after that opens the stores again for whoever is the
 * current user then. Without a user directory the user store stays null, and its lists come back
 * empty or absent. An edit changes live objects in the user store's context, brings the program's
 * length up to date where steps changed, and then saves once. The adding methods announce a new
 * program after that save has succeeded.
 */
#include "ProgramsManager.h"

#include "AsanasManager.h"
#include "OptionsManager.h"

#include <Asana.h>
#include <ContentModels.h>
#include <EditItem.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Bundle.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Strings.h>
#include <media/MediaInfo.h>

#include <algorithm>
#include <cmath>

char const* const MyProgramAddedNotification = "MyProgramAddedNotification";
char const* const PendingPracticeLogsRecordedNotification = "PendingPracticeLogsRecordedNotification";

namespace {

// Length in seconds given to a step whose asana has no voice recording on disk.
constexpr int64_t FallbackDuration = 40;

// The static inside the function is made on first use, so no instance exists before someone asks
// for one. Both manager() and update() work on this one slot.
std::unique_ptr<ProgramsManager>& sharedSlot()
{
    static std::unique_ptr<ProgramsManager> instance;
    return instance;
}

// An unset flag counts as no. Records that never had the flag written are therefore ordinary,
// editable programs.
bool isYes(std::optional<bool> const& flag)
{
    return flag.value_or(false);
}

// Whole seconds, rounded up so that a step is never shorter than its recording: 12.2 gives 13. No
// path or no file gives 0, which callers wanting FallbackDuration must catch themselves.
int64_t voiceLength(std::optional<std::string> const& path)
{
    if (!path || !Foundation::FileSystem::exists(*path))
        return 0;
    return static_cast<int64_t>(std::ceil(Media::MediaInfo::durationOfFile(*path)));
}

}

ProgramsManager& ProgramsManager::manager()
{
    auto& slot = sharedSlot();
    // The slot is filled before hiddenInit runs, so a call to manager() from within the
    // initialisation would find this instance instead of building a second one.
    if (!slot) {
        slot.reset(hiddenAlloc());
        slot->hiddenInit();
    }
    return *slot;
}

// Destroys the shared instance along with both stores. References from manager(), store pointers
// and cached groups taken earlier must not be used afterwards; the next manager() call reads the
// user directory anew.
void ProgramsManager::update()
{
    sharedSlot().reset();
}

// Refuses on purpose: it logs a hint and returns null, so that a second instance with its own
// stores is not made by this route.
ProgramsManager* ProgramsManager::alloc()
{
    Foundation::Log::message("%@ use +manager instead.", "ProgramsManager");
    return nullptr;
}

// Gives a bare instance with both stores still null, owned by the caller. It is usable only after
// hiddenInit, which manager() runs.
ProgramsManager* ProgramsManager::hiddenAlloc()
{
    return new ProgramsManager();
}

// Builds the shared instance if there is none yet. The result is null without a user, and it
// dangles after update().
HXDataBaseManager* ProgramsManager::currentDbManager()
{
    return manager().dbManager();
}

ProgramsManager::ProgramsManager() = default;

ProgramsManager::~ProgramsManager()
{
    // Cached objects belong to the stores' contexts; release them before the stores go.
    m_groupedQuickReceiptProgramsArray.reset();
    m_groupedByGoalQuickReceiptProgramsArray.reset();
}

// The models are registered first because both stores are opened by model name. The user store
// comes last and only when there is a user directory; the null pointer left otherwise is what the
// other methods test for.
void ProgramsManager::hiddenInit()
{
    ContentModels::registerModels();
    // Program lengths are summed from the steps' asanas.
    AsanasManager::installContentHooks();
    auto catalogue = Foundation::Bundle::pathForResource("QRPrograms", "sqlite");
    m_dbQRManager = std::make_unique<HXDataBaseManager>(catalogue.value_or(std::string()), ContentModels::ProgramsModelName);
    // The catalogue comes with the application and is never written.
    m_dbQRManager->setIsReadOnly(true);
    auto userDirectory = OptionsManager::manager().currentUserDirectory();
    if (!userDirectory.empty()) {
        m_dbManager = std::make_unique<HXDataBaseManager>(
            Foundation::Formatter::format("%@/%@", userDirectory, "Programs.sqlite"), ContentModels::ProgramsModelName);
        // Made while there is room, so that a practice the store refuses on a full disk can still be
        // kept in the user's folder.
        PendingPracticeLogs::reserveRoom(userDirectory);
    }
}

// Splits the whole string and picks one piece, counting from 0. Empty pieces count: "a,b," split
// at "," has the pieces "a", "b" and "", so index 2 gives an empty string and index 3 gives
// nothing. A missing string or a negative index also gives nothing.
std::optional<std::string> ProgramsManager::componentOfString(std::optional<std::string> const& string, int index,
    std::string const& separator)
{
    if (!string || index < 0)
        return std::nullopt;
    std::vector<std::string> components;
    // An empty separator would be found at the same place again and again without the search
    // moving on, so the whole string becomes the only component.
    if (separator.empty()) {
        components.push_back(*string);
    } else {
        size_t start = 0;
        while (true) {
            auto found = string->find(separator, start);
            if (found == std::string::npos) {
                components.push_back(string->substr(start));
                break;
            }
            components.push_back(string->substr(start, found - start));
            start = found + separator.size();
        }
    }
    if (size_t(index) >= components.size())
        return std::nullopt;
    return components[size_t(index)];
}

namespace {

// A null store and a failed fetch both give an empty list, so callers cannot tell either from a
// store without programs.
std::vector<std::shared_ptr<Program>> allPrograms(HXDataBaseManager* manager)
{
    if (!manager)
        return {};
    return Store::objectsOfClass<Program>(manager->objectsWithName(Program::EntityName).value_or(Store::ObjectList {}));
}

}

void ProgramsManager::removeFromAllEditableProgramsPosesWithOwnAsanaIdentifier(std::string const& identifier)
{
    // The list is a separate copy of the pointers, so a program deleted in the loop for losing its
    // last step does not disturb the iteration.
    for (auto const& program : editablePrograms())
        removeIfItContainsFromProgram(program, identifier);
}

// Splits the steps into kept and removed ones, then saves once. A program without the asana is
// left untouched and causes no save; one that consists of nothing else is deleted as a whole.
void ProgramsManager::removeIfItContainsFromProgram(std::shared_ptr<Program> const& program, std::string const& asanaIdentifier)
{
    if (!program || !m_dbManager || isYes(program->isQuickReceipt()))
        return;
    auto poses = sortedPosesForProgram(program);
    std::vector<std::shared_ptr<Pose>> remaining;
    std::vector<std::shared_ptr<Pose>> removed;
    for (auto const& pose : poses) {
        auto identifier = pose->asanaIdentifier();
        // Besides the exact text, two spellings of one UUID count as the same asana. A step
        // without an identifier always stays.
        if (identifier && (*identifier == asanaIdentifier || Foundation::Digest::sameUUID(*identifier, asanaIdentifier)))
            removed.push_back(pose);
        else
            remaining.push_back(pose);
    }
    if (removed.empty())
        return;
    // Closes the gaps so that positions run from 0 again: removing the step at 1 from 0, 1, 2, 3
    // leaves 0, 1, 2.
    for (size_t i = 0; i < remaining.size(); ++i)
        remaining[i]->setPosition(int64_t(i));
    auto* context = program->managedObjectContext();
    if (remaining.empty()) {
        for (auto const& pose : removed)
            context->deleteObject(*pose);
        m_dbManager->removeObjectAndSave(program, "a program emptied by a removed asana");
        return;
    }
    // The program gets its shortened list before the removed steps are deleted, and the length is
    // reloaded after that, so it no longer includes them.
    program->setObjects("poses", Store::ObjectList(remaining.begin(), remaining.end()));
    for (auto const& pose : removed)
        context->deleteObject(*pose);
    program->reloadDurations();
    m_dbManager->saveChanges("the steps left after a removed asana");
}

// Includes the read-only copies of catalogue programs as well as the user's own;
// editablePrograms() leaves those copies out.
ProgramsManager::ProgramList ProgramsManager::myPrograms()
{
    ProgramList list;
    for (auto& program : allPrograms(m_dbManager.get())) {
        if (!isYes(program->isQuickReceipt()))
            list.push_back(std::move(program));
    }
    return list;
}

std::shared_ptr<Program> ProgramsManager::userProgramWithId(int64_t identifier)
{
    for (auto const& program : allPrograms(m_dbManager.get())) {
        // The stored identifier is optional, and an unset one equals no number, so a program
        // without an identifier is not found even when 0 is asked for.
        if (program->identifier() == identifier)
            return program;
    }
    return nullptr;
}

// Unlike the other lists, this one separates "could not be read" (nothing) from "there are none"
// (an empty list).
std::optional<ProgramsManager::ProgramList> ProgramsManager::readonlyPrograms()
{
    if (!m_dbManager)
        return std::nullopt;
    // The explicit NULL tests repeat the rule of isYes inside the query: an unset isQuickReceipt
    // passes as no, and an unset isReadonly does not pass as yes.
    auto found = m_dbManager->objects(Program::EntityName,
        std::string("(isQuickReceipt == NULL OR isQuickReceipt = FALSE) AND isReadonly != NULL AND isReadonly = TRUE"));
    if (!found)
        return std::nullopt;
    return Store::objectsOfClass<Program>(*found);
}

ProgramsManager::ProgramList ProgramsManager::editablePrograms()
{
    ProgramList list;
    for (auto& program : allPrograms(m_dbManager.get())) {
        if (!isYes(program->isQuickReceipt()) && !isYes(program->isReadonly()))
            list.push_back(std::move(program));
    }
    return list;
}

bool ProgramsManager::editableProgramExistWithUUID(std::optional<std::string> const& uuid)
{
    if (!uuid)
        return false;
    for (auto const& program : editablePrograms()) {
        // Compares the text exactly, letter case included, whereas ownProgramWithUUID() also
        // accepts the other case.
        if (program->uuid() == uuid)
            return true;
    }
    return false;
}

std::shared_ptr<Program> ProgramsManager::quickReceiptProgramWithIdentifier(int64_t identifier)
{
    for (auto const& program : quickReceiptPrograms()) {
        if (program->identifier() == identifier)
            return program;
    }
    return nullptr;
}

// Gives a program a UUID once and never replaces an existing one. True means there was nothing to
// store or the save succeeded; a null program also counts as nothing to do.
bool ProgramsManager::updateProgramIdentifierIfNeeded(std::shared_ptr<Program> const& program)
{
    if (!program || program->uuid())
        return true;
    program->setUuid(Foundation::Digest::uuidString());
    // Only the user's own programs are stored; another program keeps its identifier in memory.
    if (!m_dbManager || program->managedObjectContext() != m_dbManager->managedObjectContext())
        return true;
    return m_dbManager->saveChanges("a program's identifier");
}

std::vector<std::shared_ptr<Pose>> ProgramsManager::sortedPosesForProgram(std::shared_ptr<Program> const& program) const
{
    if (!program)
        return {};
    // Sorts a copy, so the program's own list keeps its order. A missing position counts as 0, and
    // the stable sort leaves steps with equal positions in the order they came.
    auto poses = program->poses();
    std::stable_sort(poses.begin(), poses.end(),
        [](auto const& a, auto const& b) { return a->position().value_or(0) < b->position().value_or(0); });
    return poses;
}

ProgramsManager::ProgramList ProgramsManager::quickReceiptPrograms()
{
    return allPrograms(m_dbQRManager.get());
}

// The steps are marked for deletion first, and the one save in removeObjectAndSave then covers
// them together with the program.
bool ProgramsManager::removeMyProgram(std::shared_ptr<Program> const& program)
{
    if (!program || !m_dbManager || isYes(program->isQuickReceipt()))
        return false;
    // The program's steps belong to it alone.
    if (auto* context = program->managedObjectContext()) {
        for (auto const& pose : program->poses())
            context->deleteObject(*pose);
    }
    return m_dbManager->removeObjectAndSave(program, "the removal of a program");
}

// Adds up the stored step lengths, an unset one counting as 0: 30, 45 and unset give 75. Without a
// user store the total is set in memory only.
void ProgramsManager::updateDurationForProgram(std::shared_ptr<Program> const& program)
{
    if (!program)
        return;
    int64_t total = 0;
    for (auto const& pose : program->poses())
        total += pose->duration().value_or(0);
    program->setDuration(total);
    if (m_dbManager)
        m_dbManager->saveChanges("a program's length");
}

// Takes the longer of the asana's own length and its recording, with FallbackDuration in place of
// a missing recording. With a recording of 42.3 seconds, counted as 43, an own length of 60 gives
// 60 and one of 30 gives 43; with no recording, 30 gives 40. An unknown asana gives 40 too.
void ProgramsManager::durationAsAsanaVoiceDurationForPose(std::shared_ptr<Pose> const& pose)
{
    if (!pose)
        return;
    auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
    int64_t voice = FallbackDuration;
    if (asana) {
        auto path = asana->voicePath();
        // The file is tested here because voiceLength would answer 0 for a missing one and
        // overwrite the fallback.
        if (path && Foundation::FileSystem::exists(*path))
            voice = voiceLength(path);
    }
    auto own = asana ? asana->duration().value_or(0) : 0;
    pose->setDuration(own >= 1 && own > voice ? own : voice);
    if (m_dbManager)
        m_dbManager->saveChanges("a step's length");
}

// Shared core of the updateMyProgram overloads that change steps. It reuses the existing step
// records, drops or inserts the difference, and calls fill once for each index below count;
// whatever fill does not set keeps the reused record's value. The program must not be null, which
// the callers check.
bool ProgramsManager::replaceSteps(std::shared_ptr<Program> const& program, std::string const& name, size_t count,
    std::function<void(size_t, Pose&)> const& fill)
{
    // Only programs living in the user store's context are accepted. A catalogue program belongs
    // to another context, where steps inserted here would not fit.
    auto* context = program->managedObjectContext();
    if (!context || !m_dbManager || context != m_dbManager->managedObjectContext())
        return false;
    // Kept in position order, so a shortened program loses its last steps.
    auto records = sortedPosesForProgram(program);
    // Going from five steps to three puts the records at positions 4 and 3 here. They are deleted
    // only after the program has its new list.
    std::vector<std::shared_ptr<Pose>> dropped;
    while (records.size() > count) {
        dropped.push_back(records.back());
        records.pop_back();
    }
    while (records.size() < count) {
        auto pose = std::dynamic_pointer_cast<Pose>(m_dbManager->insertObjectWithName(Pose::EntityName));
        if (!pose) {
            // The rollback takes back the steps inserted so far. The existing records and the
            // program have not been changed at this point, but other unsaved changes in the same
            // context are discarded too.
            context->rollback();
            return false;
        }
        records.push_back(pose);
    }
    for (size_t i = 0; i < count; ++i) {
        records[i]->setPosition(int64_t(i));
        fill(i, *records[i]);
    }
    program->setObjects("poses", Store::ObjectList(records.begin(), records.end()));
    for (auto const& pose : dropped)
        context->deleteObject(*pose);
    program->setName(name);
    program->reloadDurations();
    return m_dbManager->saveChanges("a program's name and steps");
}

bool ProgramsManager::updateMyProgram(std::shared_ptr<Program> const& program, std::string const& name,
    std::vector<std::shared_ptr<Asana>> const& asanas)
{
    if (!program || isYes(program->isQuickReceipt()))
        return false;
    return replaceSteps(program, name, asanas.size(), [&](size_t i, Pose& pose) {
        pose.setAsanaIdentifier(asanas[i] ? asanas[i]->identifier() : std::nullopt);
        // The length comes from the recording alone: without one the step gets 0, not
        // FallbackDuration.
        pose.setDuration(asanas[i] ? voiceLength(asanas[i]->voicePath()) : 0);
    });
}

bool ProgramsManager::updateMyProgram(std::shared_ptr<Program> const& program, std::string const& name,
    std::vector<EditItem> const& items)
{
    if (!program || isYes(program->isQuickReceipt()) || isYes(program->isReadonly()))
        return false;
    // Lengths and breath counts are taken from the items as they are, with no lower limit applied.
    return replaceSteps(program, name, items.size(), [&](size_t i, Pose& pose) {
        auto const& item = items[i];
        pose.setAsanaIdentifier(item.asana() ? item.asana()->identifier() : std::nullopt);
        pose.setDuration(item.duration());
        pose.setBreathCount(item.breathCount());
    });
}

bool ProgramsManager::updateMyProgram(std::shared_ptr<Program> const& program, std::string const& name,
    std::vector<std::shared_ptr<Asana>> const& asanas, std::vector<int64_t> const& durations)
{
    if (!program || isYes(program->isQuickReceipt()) || isYes(program->isReadonly()))
        return false;
    return replaceSteps(program, name, asanas.size(), [&](size_t i, Pose& pose) {
        pose.setAsanaIdentifier(asanas[i] ? asanas[i]->identifier() : std::nullopt);
        // A list of lengths shorter than the asanas is allowed. With two asanas and the single
        // length 30, the steps get 30 and 1, since a missing length counts as 0 and anything below
        // 1 is raised to 1.
        auto seconds = i < durations.size() ? durations[i] : 0;
        pose.setDuration(seconds < 1 ? 1 : seconds);
    });
}

bool ProgramsManager::updateMyProgram(std::shared_ptr<Program> const& program, bool facebookRewarded)
{
    // The context test also keeps catalogue programs out, so no separate check of isQuickReceipt
    // is needed.
    if (!program || !m_dbManager || program->managedObjectContext() != m_dbManager->managedObjectContext())
        return false;
    program->setFacebookRewarded(facebookRewarded);
    return m_dbManager->saveChanges("a program's reward mark");
}

// Needs a program with at least one level, since it reads the first without asking; the caller
// tests that. Identifiers 1 to 5 have titles, so 3 looks up "Level_3", and anything else gives an
// empty title.
std::string ProgramsManager::levelTitleForQuickReceiptProgram(std::shared_ptr<Program> const& program) const
{
    auto levels = program->levels();
    auto identifier = levels.front()->identifier().value_or(0);
    if (identifier < 1 || identifier > 5)
        return {};
    return Foundation::Strings::localized("Level_" + std::to_string(identifier), "Localizable_Programs");
}

void ProgramsManager::postAdded(std::shared_ptr<Program> const& program)
{
    Foundation::NotificationCenter::defaultCenter().post(MyProgramAddedNotification, this, std::any(program));
}

bool ProgramsManager::addMyProgramWithQuickReceiptProgram(std::shared_ptr<Program> const& source)
{
    if (!source || !m_dbManager)
        return false;
    // The catalogue identifier is what ties a copy to its original and keeps it to one copy per
    // user. Adding the same program again announces the existing copy and returns false.
    auto wanted = source->identifier().value_or(0);
    for (auto const& program : myPrograms()) {
        if (program->identifier().value_or(0) == wanted) {
            postAdded(program);
            return false;
        }
    }
    auto copy = std::dynamic_pointer_cast<Program>(m_dbManager->insertObjectWithName(Program::EntityName));
    if (!copy)
        return false;
    for (char const* key : { "identifier", "name", "information", "shortInformation", "image", "ageMin", "ageMax", "weightMin",
             "weightMax", "color", "duration", "lapCount", "lapStartIndex", "lapEndIndex" })
        copy->setValue(key, source->value(key));
    if (!source->levels().empty())
        copy->setLevelTitle(levelTitleForQuickReceiptProgram(source));
    // The source's playlist belongs to the catalogue's store, while the copy lives in the user's
    // store and so gets a playlist of its own.
    if (auto playlist = source->playlist())
        copy->setPlaylist(duplicateOfInternalPlaylist(playlist));
    // These two flags decide where the copy shows up: myPrograms() and readonlyPrograms() list it,
    // editablePrograms() does not, and the overloads of updateMyProgram taking items or lengths
    // refuse it.
    copy->setIsQuickReceipt(false);
    copy->setIsReadonly(true);
    if (!m_dbManager->saveChanges("a ready-made program's copy"))
        return false;
    postAdded(copy);
    return true;
}

// Null can leave some steps already inserted and unsaved, which is why the caller has to roll
// back. A given UUID is used as it is, without looking for another program that has it.
std::shared_ptr<Program> ProgramsManager::insertMyProgramWithName(std::string const& name, std::vector<EditItem> const& items,
    std::optional<std::string> const& uuid)
{
    if (!m_dbManager)
        return nullptr;
    Store::ObjectList poses;
    for (size_t i = 0; i < items.size(); ++i) {
        auto pose = std::dynamic_pointer_cast<Pose>(m_dbManager->insertObjectWithName(Pose::EntityName));
        if (!pose)
            return nullptr;
        // The position is the index in the items, so sortedPosesForProgram() later returns the
        // steps in the order given here.
        pose->setPosition(int64_t(i));
        pose->setAsanaIdentifier(items[i].asana() ? items[i].asana()->identifier() : std::nullopt);
        pose->setBreathCount(items[i].breathCount());
        pose->setDuration(items[i].duration());
        poses.push_back(pose);
    }
    auto program = std::dynamic_pointer_cast<Program>(m_dbManager->insertObjectWithName(Program::EntityName));
    if (!program)
        return nullptr;
    program->setUuid(uuid ? *uuid : Foundation::Digest::uuidString());
    program->setObjects("poses", poses);
    program->setName(name);
    program->setIsQuickReceipt(false);
    program->setIsReadonly(false);
    // Must follow setObjects, because the length is worked out from the steps the program holds.
    program->reloadDurations();
    return program;
}

std::shared_ptr<Program> ProgramsManager::addMyProgramWithName(std::string const& name, std::vector<EditItem> const& items,
    std::optional<std::string> const& uuid)
{
    if (!m_dbManager)
        return nullptr;
    auto program = insertMyProgramWithName(name, items, uuid);
    if (!program) {
        // Clears the steps left by the half-made program, which the next save of this store would
        // otherwise write.
        m_dbManager->managedObjectContext()->rollback();
        return nullptr;
    }
    if (!m_dbManager->saveChanges("a new program"))
        return nullptr;
    postAdded(program);
    return program;
}

// Builds an editable program straight from asanas. It sets no UUID;
// updateProgramIdentifierIfNeeded() gives one to a program that lacks it.
bool ProgramsManager::addMyProgramWithName(std::string const& name, std::vector<std::shared_ptr<Asana>> const& asanas)
{
    if (!m_dbManager)
        return false;
    Store::ObjectList poses;
    for (size_t i = 0; i < asanas.size(); ++i) {
        auto pose = std::dynamic_pointer_cast<Pose>(m_dbManager->insertObjectWithName(Pose::EntityName));
        if (!pose) {
            m_dbManager->managedObjectContext()->rollback();
            return false;
        }
        auto const& asana = asanas[i];
        pose->setPosition(int64_t(i));
        pose->setAsanaIdentifier(asana ? asana->identifier() : std::nullopt);
        // The asana's own length wins whenever it is positive, even over a longer recording,
        // unlike in durationAsAsanaVoiceDurationForPose(). An own length of 30 gives 30; with
        // none, a recording of 12.4 seconds gives 13, and no recording gives 40.
        int64_t seconds = asana ? asana->duration().value_or(0) : 0;
        if (seconds <= 0) {
            auto path = asana ? asana->voicePath() : std::nullopt;
            seconds = path && Foundation::FileSystem::exists(*path) ? voiceLength(path) : FallbackDuration;
        }
        pose->setDuration(seconds);
        poses.push_back(pose);
    }
    auto program = std::dynamic_pointer_cast<Program>(m_dbManager->insertObjectWithName(Program::EntityName));
    if (!program) {
        m_dbManager->managedObjectContext()->rollback();
        return false;
    }
    program->setObjects("poses", poses);
    program->setName(name);
    program->setIsQuickReceipt(false);
    program->setIsReadonly(false);
    program->reloadDurations();
    if (!m_dbManager->saveChanges("a new program"))
        return false;
    postAdded(program);
    return true;
}

// Tries the exact spelling first and ignores letter case only when that finds nothing and the text
// is a real UUID. Should several programs share the UUID, the one with the lowest object ID is
// returned, so repeated calls agree.
std::shared_ptr<Program> ProgramsManager::ownProgramWithUUID(std::optional<std::string> const& uuid)
{
    if (!uuid || !m_dbManager)
        return nullptr;
    auto found = m_dbManager->objects(Program::EntityName, std::string("uuid"), Store::Argument(*uuid));
    // A UUID names the same program in either letter case (shared files written elsewhere spell it
    // as they like).
    if (found && found->empty() && Foundation::Digest::isUUID(*uuid))
        found = m_dbManager->objects(Program::EntityName, std::string("uuid ==[c] %@"), Store::Arguments { Store::Argument(*uuid) }, std::nullopt, 0);
    if (!found || found->empty())
        return nullptr;
    // The property fetch sorts by the property; the first in the store's order is wanted.
    auto programs = Store::objectsOfClass<Program>(*found);
    return *std::min_element(programs.begin(), programs.end(),
        [](auto const& a, auto const& b) { return a->objectID() < b->objectID(); });
}
