/*
 * Keeps user profiles, one Options.sqlite store per UUID-named folder under the library folder,
 * and serves the settings of whichever user is current. loadUserProfileWithUUID opens the current
 * user's store, and the settings getters and setters then reach its single record through
 * profile(), which makes a default one in an empty store. Passwords go through one path: clear
 * text found in a store is hashed on load or listing, and an older hash is replaced after a
 * successful login. Methods that fail to save leave an errno value in m_lastSaveFailure. Calendar
 * quotes and relax tracks come from the bundle and do not depend on the user.
 */
#include "OptionsManager.h"

#include <ContentEnvironment.h>
#include <ContentModels.h>
#include <Options.h>
#include <Quote.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Bundle.h>
#include <foundation/Calendar.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Locale.h>
#include <foundation/Log.h>
#include <foundation/PasswordHash.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <helpers/HXNSStringAdditions.h>
#include <helpers/MeasuresConverter.h>
#include <helpers/NameLimits.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

using Foundation::FileSystem;

namespace {

// openOptionsStore spells this name out again in its format string, so both have to change
// together; otherwise the scans would look for a different file from the one that is opened.
constexpr char const* OptionsStoreName = "Options.sqlite";
// First field of a stored PBKDF2 hash. If it changed, hashes already stored would no longer be
// recognised, and convertClearPassword would take them for clear text and hash them again.
constexpr char const* PasswordHashScheme = "pbkdf2-sha256";
// The PBKDF2 hashes of older versions: still verified, replaced by Argon2id at the next login.
constexpr int PasswordHashIterations = 100000;
// These two lengths matter only when a hash is made. Verification takes the salt and the length
// from the stored text itself.
constexpr size_t PasswordSaltLength = 16;
constexpr size_t PasswordHashLength = 32;
// The user lists only learn that a profile is protected.
constexpr char const* PasswordMarker = "1";

// Holds the shared instance in a function-local static, so it exists from first use and can be
// emptied by update() and filled again by manager().
std::unique_ptr<OptionsManager>& sharedSlot()
{
    static std::unique_ptr<OptionsManager> instance;
    return instance;
}

// Empty parts are kept, so the callers can rely on the count: "a$$b" gives "a", "" and "b", a
// trailing separator gives a last empty part, and an empty text gives one empty part.
std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        auto found = text.find(separator, start);
        if (found == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

// Any country code other than these three counts as metric, an empty one included.
bool localeUsesMetricSystem()
{
    auto country = Foundation::Locale::countryCode();
    return country != "US" && country != "LR" && country != "MM";
}

}

// The slot is filled before hiddenInit runs, so a call to manager() made during the initialisation
// finds this instance instead of building a second one.
OptionsManager& OptionsManager::manager()
{
    auto& slot = sharedSlot();
    if (!slot) {
        slot.reset(hiddenAlloc());
        slot->hiddenInit();
    }
    return *slot;
}

// Ends the instance with its open store and cached lists, so references from manager() and users()
// are dead afterwards. The next manager() starts without a current user, who has to be loaded
// again.
void OptionsManager::update()
{
    sharedSlot().reset();
}

OptionsManager* OptionsManager::alloc()
{
    Foundation::Log::message("%@ use +manager instead.", "OptionsManager");
    return nullptr;
}

// The caller takes ownership of the raw pointer and must still run hiddenInit; manager() does
// both.
OptionsManager* OptionsManager::hiddenAlloc()
{
    return new OptionsManager();
}

OptionsManager::OptionsManager() = default;

OptionsManager::~OptionsManager() = default;

void OptionsManager::hiddenInit()
{
    // Registered first, before this instance can open a store with the options model.
    ContentModels::registerModels();
    m_calendarQuotes = getCalendarQuotes();
    // The content rules and the measures converter reach whichever instance is current.
    ContentEnvironment::setCurrentUserDirectory([] { return OptionsManager::manager().currentUserDirectory(); });
    // Without the user check, measuringSystem() would answer 0, the value profile() stores for
    // countries that are not metric, instead of Metric.
    MeasuresConverter::setProfileMeasuringSystemProvider([]() -> int32_t {
        auto& manager = OptionsManager::manager();
        if (!manager.currentUserUUID())
            return MeasuresConverter::Metric;
        return manager.measuringSystem();
    });
}

// Users and profile

std::vector<UserEntry> const& OptionsManager::users()
{
    // Scanned once and then served from m_users until reloadUsers runs. That call replaces the
    // content, so iterators and references to single entries do not survive it.
    if (!m_users)
        reloadUsers();
    return *m_users;
}

// Opens the store of every candidate folder, so the cost grows with the number of users. The list
// is built aside and replaces m_users only when complete.
void OptionsManager::reloadUsers()
{
    std::vector<UserEntry> list;
    auto library = Foundation::Paths::library();
    for (auto const& name : FileSystem::list(library)) {
        // Only folders this system made are users; a scan must never create a store anywhere.
        if (!Foundation::Digest::isUUID(name))
            continue;
        // The folder must be a real directory and the store a regular file already there. A link
        // in either place is passed over, which keeps the scan to what lies in the library folder
        // itself.
        auto folder = Foundation::Paths::join(library, name);
        auto storePath = Foundation::Paths::join(folder, OptionsStoreName);
        if (FileSystem::isSymlink(folder) || !FileSystem::isDirectory(folder) || FileSystem::isSymlink(storePath)
            || !FileSystem::isFile(storePath))
            continue;
        auto store = openOptionsStore(folder);
        auto options = firstOptions(*store);
        if (!options)
            continue;
        // Listing can therefore write: a profile still holding a clear password gets its hash
        // here, even if that user never logs in.
        convertClearPassword(*store, options);
        UserEntry entry;
        auto profileName = options->name();
        // A name stored before names were bounded and cleaned is shown as one stored now would be,
        // and one that shows nothing as no name.
        entry.set("name", !NameLimits::isBlankName(profileName) ? NameLimits::cleanedName(*profileName) : std::string("User"));
        // The UUID is the folder's name, not something read from the record, so it is the right
        // key for userDirectoryWithUUID.
        entry.set("uuid", name);
        if (auto email = options->email())
            entry.set("email", *email);
        // The key is left out for an unprotected profile, so its presence is what tells the two
        // apart; the hash itself never enters the list.
        if (auto password = options->password(); password && !password->empty())
            entry.set("password", PasswordMarker);
        list.push_back(std::move(entry));
    }
    // Names compare byte by byte, so "Zoe" comes before "anna". Equal names keep the order in
    // which the folders were listed.
    std::stable_sort(list.begin(), list.end(),
        [](UserEntry const& a, UserEntry const& b) { return a.get("name").asString() < b.get("name").asString(); });
    m_users = std::move(list);
}

// True means only that the UUID is well formed and is now the current one. Whether the store can
// be read or holds a profile shows later, in profile().
bool OptionsManager::loadUserProfileWithUUID(std::string const& uuid)
{
    if (!Foundation::Digest::isUUID(uuid))
        return false;
    m_currentUserUUID = uuid;
    // Closed before the next one opens. With the assignment alone the new manager would be built
    // first, and loading the same user again would have two managers on one file for a moment.
    m_dbManager.reset();
    m_dbManager = openOptionsStore(userDirectoryWithUUID(uuid));
    if (auto options = firstOptions(*m_dbManager))
        convertClearPassword(*m_dbManager, options);
    return true;
}

// The UUID goes into the path as it stands, so the methods here that take one from a caller check
// it with isUUID before anything is opened or made.
std::string OptionsManager::userDirectoryWithUUID(std::string const& uuid) const
{
    return Foundation::Formatter::format("%@/%@", Foundation::Paths::library(), uuid);
}

// Empty when no user is current. Callers must test for that before joining a file name to it, or
// the path would no longer lie in a user's folder.
std::string OptionsManager::currentUserDirectory() const
{
    if (!m_currentUserUUID)
        return {};
    return userDirectoryWithUUID(*m_currentUserUUID);
}

// Makes the folder only. The store appears when it is first opened, and a scan ignores the folder
// until then.
void OptionsManager::createDirectoryForUserWithUUID(std::string const& uuid)
{
    if (!Foundation::Digest::isUUID(uuid))
        return;
    FileSystem::createDirectories(userDirectoryWithUUID(uuid));
}

// Gives a new manager on each call, owned by the caller. Records fetched from it need it alive,
// which is why profileForUserUUID ties the two together.
std::unique_ptr<HXDataBaseManager> OptionsManager::openOptionsStore(std::string const& folder) const
{
    return std::make_unique<HXDataBaseManager>(
        Foundation::Formatter::format("%@/Options.sqlite", folder), ContentModels::OptionsModelName);
}

// Null stands both for a store that cannot be read and for one without a profile. profile() has to
// tell these apart and so makes its own query.
std::shared_ptr<Options> OptionsManager::firstOptions(HXDataBaseManager& store) const
{
    auto found = store.objectsWithName(Options::EntityName);
    if (!found || found->empty())
        return nullptr;
    return std::dynamic_pointer_cast<Options>(found->front());
}

// Text already shaped like a hash is left alone, so this can run at every load and listing without
// hashing a hash.
void OptionsManager::convertClearPassword(HXDataBaseManager& store, std::shared_ptr<Options> const& options) const
{
    auto password = options->password();
    if (!password || password->empty() || isPasswordHash(*password))
        return;
    options->setPassword(passwordHash(*password));
    store.saveChanges("a profile's password hash");
}

// Returns the stored record, makes one in an empty store, or gives null with the reason in
// m_lastSaveFailure when no store is open, the store cannot be read or the new record cannot be
// saved. Even a plain read of a setting can thus create and save a profile.
std::shared_ptr<Options> OptionsManager::profile()
{
    if (!m_dbManager) {
        m_lastSaveFailure = EIO;
        return nullptr;
    }
    // A store that cannot be read (a folder that cannot be written may keep it from being opened)
    // may well hold a profile: a new one with defaults would stand beside it, or in its place.
    auto found = m_dbManager->objectsWithName(Options::EntityName);
    // No result at all means the query failed, while an empty list means the store was read and
    // has no profile; only the second may lead to a new one. EIO stands in when the coordinator
    // gives no reason.
    if (!found) {
        auto* coordinator = m_dbManager->persistentStoreCoordinator();
        m_lastSaveFailure = coordinator && coordinator->openFailureReason() ? coordinator->openFailureReason() : EIO;
        return nullptr;
    }
    if (!found->empty())
        return std::dynamic_pointer_cast<Options>(found->front());
    auto options = std::dynamic_pointer_cast<Options>(m_dbManager->insertObjectWithName(Options::EntityName));
    if (!options)
        return nullptr;
    // 1 is metric and 0 is not. The locale decides only this starting value; later changes go
    // through setMeasuringSystem or writeProfile.
    options->setMeasurementSystem(localeUsesMetricSystem() ? 1 : 0);
    options->setTapSounds(true);
    options->setTeacherVoice(true);
    options->setTeacherVoiceType(0);
    options->setTimerPeriodType(0);
    options->setCalendarStatistic(true);
    options->setWeight(std::string("70"));
    options->setGroup(1);
    // Inserted before the save below, so that the quotes and the settings are stored together.
    seedQuotes();
    if (!m_dbManager->saveChanges("a new profile's settings")) {
        m_lastSaveFailure = m_dbManager->lastSaveFailure();
        return nullptr;
    }
    return options;
}

// Inserts the quotes into the current store without saving; profile() does that. Records are
// parted by '|' and text from author by '^'. From "a^b|c|d^e" the middle record is dropped for
// want of two fields and uses up no position, so the others get 0 and 1.
void OptionsManager::seedQuotes()
{
    auto path = Foundation::Bundle::pathForResource("quotesNew", "txt");
    if (!path)
        return;
    auto text = FileSystem::readText(*path);
    if (!text)
        return;
    int64_t position = 0;
    for (auto const& record : split(*text, '|')) {
        auto fields = split(record, '^');
        if (fields.size() != 2)
            continue;
        auto quote = std::dynamic_pointer_cast<Quote>(m_dbManager->insertObjectWithName(Quote::EntityName));
        if (!quote)
            return;
        quote->setText(fields[0]);
        quote->setAuthor(fields[1]);
        quote->setPosition(position++);
    }
}

// Saves whatever is pending in the current user's store, for callers that changed the record from
// profile() directly.
bool OptionsManager::saveProfile()
{
    if (!m_dbManager || !m_dbManager->saveChanges("the profile's settings")) {
        m_lastSaveFailure = m_dbManager ? m_dbManager->lastSaveFailure() : EIO;
        return false;
    }
    return true;
}

// Changes the record in memory only; the caller saves. The password is always replaced, so a
// caller that wants to keep the old one has to put it back, as the updateProfile with a
// PasswordChange does.
void OptionsManager::writeProfile(std::shared_ptr<Options> const& profile, std::string const& name, std::string const& email,
    std::string const& password, int group, std::string const& age, float weight, float height, int measuringSystem)
{
    profile->setName(NameLimits::cleanedName(name));
    profile->setEmail(email);
    // An empty password means an unprotected profile; anything else is kept only as its hash.
    // A typed text is always hashed, even one shaped like a stored hash.
    if (password.empty())
        profile->setPassword(std::nullopt);
    else
        profile->setPassword(passwordHash(password));
    profile->setGroup(group);
    profile->setAge(age);
    // Weight is text and height a number. A new profile starts with "70", while this prints the
    // float with %f, so readers must parse the text, not compare it.
    profile->setWeight(Foundation::Formatter::format("%f", double(weight)));
    profile->setHeight(double(height));
    profile->setMeasurementSystem(measuringSystem);
}

// Makes the new user current first and then fills the record that profile() provides. On success
// that user stays current; on refusal the steps are undone and the earlier user is loaded again.
bool OptionsManager::createProfileWithUserUUID(std::string const& uuid, std::string const& name, std::string const& email,
    std::string const& password, int group, std::string const& age, float weight, float height, int measuringSystem)
{
    if (!Foundation::Digest::isUUID(uuid))
        return false;
    auto folder = userDirectoryWithUUID(uuid);
    // What is there already is never taken away by a refusal; only what this registration makes.
    bool folderExisted = FileSystem::exists(folder);
    // Notes which store files are absent, before anything is opened: the database and the
    // write-ahead log, shared memory and rollback journal that SQLite may put beside it. Taken
    // after the store opens, the list would miss the files this call caused.
    std::vector<std::string> madeFiles;
    for (char const* suffix : { "", "-wal", "-shm", "-journal" }) {
        auto path = Foundation::Paths::join(folder, std::string(OptionsStoreName) + suffix);
        if (!FileSystem::exists(path))
            madeFiles.push_back(path);
    }
    auto previousUser = m_currentUserUUID;
    int reason = 0;
    // A failure here returns before the current user or the open store is touched, so there is no
    // user to restore.
    if (!FileSystem::createDirectories(folder, reason)) {
        m_lastSaveFailure = reason ? reason : EIO;
        Foundation::Log::message("error: cannot save a new profile: the folder %@ cannot be made (%@)", folder,
            std::string(std::strerror(m_lastSaveFailure)));
        return false;
    }
    // From here m_dbManager is the new user's store. In an empty store profile() saves the
    // defaults before the real values are written and saved, so a refusal at the second save finds
    // files already on disk; hence the removal below.
    loadUserProfileWithUUID(uuid);
    bool saved = false;
    if (auto options = profile()) {
        writeProfile(options, name, email, password, group, age, weight, height, measuringSystem);
        saved = m_dbManager->saveChanges("a new profile");
        if (!saved)
            m_lastSaveFailure = m_dbManager->lastSaveFailure();
    }
    if (!saved) {
        // The refused profile leaves nothing behind: its store closes, what was made for it goes, and
        // the user who was current before is current again.
        m_dbManager.reset();
        // A folder made by this call goes whole. One that was there keeps its content, apart from
        // the store files noted as absent at the start.
        if (!folderExisted) {
            if (!FileSystem::remove(folder))
                Foundation::Log::message("error: the folder %@ of a refused profile cannot be removed", folder);
        } else {
            for (auto const& path : madeFiles)
                FileSystem::remove(path);
        }
        // Cleared first because there may have been no user before; if there was one, loading sets
        // the UUID and reopens the store.
        m_currentUserUUID.reset();
        if (previousUser)
            loadUserProfileWithUUID(*previousUser);
    }
    // Runs after a refusal too, so the list always matches the folders on disk.
    reloadUsers();
    return saved;
}

// The password given replaces the stored one in any case, and an empty one removes the protection.
// To leave it as it is, use the overload with a PasswordChange.
bool OptionsManager::updateProfile(std::shared_ptr<Options> const& profile, std::string const& name, std::string const& email,
    std::string const& password, int group, std::string const& age, float weight, float height, int measuringSystem)
{
    if (!profile)
        return false;
    writeProfile(profile, name, email, password, group, age, weight, height, measuringSystem);
    return saveProfileChanges(profile);
}

bool OptionsManager::updateProfile(std::shared_ptr<Options> const& profile, std::string const& name, std::string const& email,
    PasswordChange change, std::string const& password, int group, std::string const& age, float weight, float height,
    int measuringSystem)
{
    if (!profile)
        return false;
    // Read before writeProfile overwrites it. With Keep, the stored text goes back unchanged and
    // is not hashed a second time; with Set and an empty text, or any other change, the profile
    // becomes unprotected.
    auto kept = profile->password();
    writeProfile(profile, name, email, change == PasswordChange::Set ? password : std::string(), group, age, weight, height,
        measuringSystem);
    if (change == PasswordChange::Keep)
        profile->setPassword(kept);
    return saveProfileChanges(profile);
}

// A record of the current store is saved through m_dbManager, which also supplies the failure
// reason. One from another user's store, as profileForUserUUID can return, is saved through its
// own context, and m_lastSaveFailure then stays as it was.
bool OptionsManager::saveProfileChanges(std::shared_ptr<Options> const& profile)
{
    // A refused save leaves the profile in memory as the store has it, so no later save of an
    // option writes what the editor was told did not happen.
    if (m_dbManager && profile->managedObjectContext() == m_dbManager->managedObjectContext()) {
        if (m_dbManager->saveChanges("the profile"))
            return true;
        m_lastSaveFailure = m_dbManager->lastSaveFailure();
        return false;
    }
    auto* context = profile->managedObjectContext();
    return context && context->save();
}

void OptionsManager::deleteCurrentProfile()
{
    // Without a current user the folder would be the library folder itself.
    if (!m_currentUserUUID)
        return;
    // Copied out now, since the UUID it is built from goes with the instance.
    auto folder = currentUserDirectory();
    // This ends the instance; only locals are used after it.
    OptionsManager::update();
    // The store manager went with the instance, so the folder is removed only after the manager
    // has let go of its store.
    FileSystem::remove(folder);
}

// Finds a profile without making the user current. For the current user it is the very record the
// settings use, so changes to it are seen there; for another user it comes from a store opened
// just for this call.
std::shared_ptr<Options> OptionsManager::profileForUserUUID(std::string const& uuid)
{
    if (!Foundation::Digest::isUUID(uuid))
        return nullptr;
    auto folder = userDirectoryWithUUID(uuid);
    // Tested before opening, so that asking about an unknown user creates no store.
    if (!FileSystem::isFile(Foundation::Paths::join(folder, OptionsStoreName)))
        return nullptr;
    // The record must outlive this call, so its store manager is kept with the current one when it is
    // the current user's, and otherwise held by the record's owner below.
    if (m_currentUserUUID == uuid && m_dbManager)
        return firstOptions(*m_dbManager);
    auto store = std::shared_ptr<HXDataBaseManager>(openOptionsStore(folder));
    auto options = firstOptions(*store);
    if (!options)
        return nullptr;
    // Aliasing: the returned pointer keeps its store manager (and so its context) alive.
    auto holder = std::make_shared<std::pair<std::shared_ptr<HXDataBaseManager>, std::shared_ptr<Options>>>(store, options);
    // The pair destroys its members in reverse order, so the record is released before the store
    // manager it belongs to.
    return std::shared_ptr<Options>(holder, options.get());
}

// Passwords

std::string OptionsManager::passwordHash(std::string const& password)
{
    return Foundation::PasswordHash::argon2id(password);
}

// Writes scheme, iteration count, salt and hash, joined by '$'. Base64 has no '$' in its alphabet,
// so split always gets four parts back, and the count travels with the hash so that verification
// repeats the same work.
std::string OptionsManager::legacyPasswordHash(std::string const& password, int iterations)
{
    auto salt = Foundation::Digest::randomBytes(PasswordSaltLength);
    auto hash = Foundation::Digest::pbkdf2Sha256(password, salt, iterations, PasswordHashLength);
    return Foundation::Formatter::format("%@$%d$%@$%@", PasswordHashScheme, iterations,
        Foundation::Digest::base64Encode(salt), Foundation::Digest::base64Encode(hash));
}

// Looks at the form only: four parts, the known scheme, a count above zero and two parts that
// decode as base64. Whether a password matches is for verifyPassword to say.
bool OptionsManager::isLegacyPasswordHash(std::string const& stored)
{
    auto parts = split(stored, '$');
    return parts.size() == 4 && parts[0] == PasswordHashScheme && Foundation::leadingInteger(parts[1]) > 0
        && Foundation::Digest::base64Decode(parts[2]) && Foundation::Digest::base64Decode(parts[3]);
}

// Draws the line between hash and clear text: convertClearPassword hashes whatever fails this
// test, and replacePasswordHashForUserUUID refuses it.
bool OptionsManager::isPasswordHash(std::string const& stored)
{
    return Foundation::PasswordHash::isArgon2id(stored) || isLegacyPasswordHash(stored);
}

// The stored text names its own algorithm, so both kinds can be checked side by side. Text that is
// neither is refused; it is never compared as clear text.
bool OptionsManager::verifyPassword(std::string const& stored, std::string const& typed)
{
    if (Foundation::PasswordHash::isArgon2id(stored))
        return Foundation::PasswordHash::verifyArgon2id(stored, typed);
    auto parts = split(stored, '$');
    if (parts.size() != 4 || parts[0] != PasswordHashScheme)
        return false;
    // Accepted counts run from 1 to 10 * 100000 = 1000000, which also makes the cast to int below
    // lossless.
    auto iterations = Foundation::leadingInteger(parts[1]);
    auto salt = Foundation::Digest::base64Decode(parts[2]);
    auto expected = Foundation::Digest::base64Decode(parts[3]);
    // A stored count far above the one older versions used would only serve to stall the login.
    if (iterations < 1 || iterations > 10 * PasswordHashIterations || !salt || !expected || expected->empty())
        return false;
    // Derives as many bytes as were stored, so the two sides have equal length. An empty stored
    // hash had to be refused above, because two empty results would compare as equal.
    auto hash = Foundation::Digest::pbkdf2Sha256(typed, *salt, int(iterations), expected->size());
    return Foundation::Digest::constantTimeEquals(std::string_view(reinterpret_cast<char const*>(hash.data()), hash.size()),
        std::string_view(reinterpret_cast<char const*>(expected->data()), expected->size()));
}

// Works on the texts alone and touches no store; saving an upgraded hash is left to the caller. A
// profile without a password accepts only an empty text, so anything typed for it is refused.
OptionsManager::PasswordCheck OptionsManager::checkStoredPassword(std::optional<std::string> const& stored, std::string const& typed)
{
    PasswordCheck check;
    if (!stored || stored->empty()) {
        check.accepted = typed.empty();
        return check;
    }
    check.accepted = verifyPassword(*stored, typed);
    // A successful check is the one moment when the clear text is known to be right, so a new hash
    // can be made from it.
    if (check.accepted && !Foundation::PasswordHash::isArgon2id(*stored))
        check.upgradedHash = passwordHash(typed);
    return check;
}

bool OptionsManager::checkPassword(std::shared_ptr<Options> const& profile, std::string const& typed) const
{
    if (!profile)
        return false;
    // Only the answer is used here; an upgraded hash is dropped, since this method does not write.
    return checkStoredPassword(profile->password(), typed).accepted;
}

// No value means no such profile, while an empty string means a profile without a password.
// checkPasswordForUserUUID depends on the difference: it refuses the first and accepts an empty
// text for the second.
std::optional<std::string> OptionsManager::storedPasswordForUserUUID(std::string const& uuid)
{
    auto options = profileForUserUUID(uuid);
    if (!options)
        return std::nullopt;
    return options->password().value_or(std::string());
}

// Swaps the stored password only if it still equals `expected`; without `expected` it swaps in any
// case. An empty hash removes the password, and anything else must already be a hash, so clear
// text cannot be stored this way.
bool OptionsManager::replacePasswordHashForUserUUID(std::string const& uuid, std::optional<std::string> const& expected,
    std::string const& hash)
{
    auto options = profileForUserUUID(uuid);
    if (!options || (!hash.empty() && !isPasswordHash(hash)))
        return false;
    // The hash was made for what the store held when the check started; a change since wins.
    if (expected && options->password().value_or(std::string()) != *expected)
        return false;
    // Kept so that a refused save can put it back. The record may be the current user's live one,
    // and a later save of some setting would otherwise write the new hash after all.
    auto previous = options->password();
    if (hash.empty())
        options->setPassword(std::nullopt);
    else
        options->setPassword(hash);
    auto* context = options->managedObjectContext();
    if (context && context->save()) {
        // Refreshed only if it was built before, since the marker for a protected profile may have
        // changed; otherwise the first users() call will scan anyway.
        if (m_users)
            reloadUsers();
        return true;
    }
    options->setPassword(previous);
    return false;
}

// Reads the stored text once and uses it both for the check and as the expected value of the
// upgrade. The upgrade's result does not affect the answer: if it cannot be saved, the login still
// succeeds and a later one tries again.
bool OptionsManager::checkPasswordForUserUUID(std::string const& uuid, std::string const& typed)
{
    auto stored = storedPasswordForUserUUID(uuid);
    if (!stored)
        return false;
    auto check = checkStoredPassword(*stored, typed);
    if (check.accepted && check.upgradedHash)
        replacePasswordHashForUserUUID(uuid, stored, *check.upgradedHash);
    return check.accepted;
}

// Settings

bool OptionsManager::boolSetting(char const* key)
{
    // A missing profile and a key without a value both read as false, so a caller cannot tell them
    // apart; the integer and string getters do the same with 0 and an empty text.
    auto options = profile();
    return options && options->boolean(key).value_or(false);
}

int64_t OptionsManager::intSetting(char const* key)
{
    auto options = profile();
    return options ? options->integer(key).value_or(0) : 0;
}

std::string OptionsManager::stringSetting(char const* key)
{
    auto options = profile();
    return options ? options->string(key).value_or(std::string()) : std::string();
}

// Stores one setting at once. True means the store holds the value, also when it was there already
// and nothing had to be written.
bool OptionsManager::setSetting(char const* key, Foundation::Value value)
{
    std::string what = Foundation::Formatter::format("the setting \"%@\"", key);
    auto options = profile();
    if (!options) {
        Foundation::Log::message("error: cannot save %@: no profile can be read from or made in the store %@ (%@)", what,
            m_dbManager ? m_dbManager->path() : std::string("(no user is loaded)"),
            std::string(m_lastSaveFailure ? std::strerror(m_lastSaveFailure) : "a rule of the store"));
        return false;
    }
    // Spares the disk a save when nothing changes.
    if (options->value(key) == value)
        return true;
    options->setValue(key, std::move(value));
    // m_dbManager cannot be null here: profile() returned a record, which it does only with an
    // open store.
    if (m_dbManager->saveChanges(what))
        return true;
    m_lastSaveFailure = m_dbManager->lastSaveFailure();
    return false;
}

// The setters below all go through setSetting, so each call is a save of its own and a false
// result leaves the reason in m_lastSaveFailure.
std::string OptionsManager::liveSupportEmail() { return stringSetting("supportEmail"); }
bool OptionsManager::setLiveSupportEmail(std::string const& email) { return setSetting("supportEmail", email); }
int OptionsManager::measuringSystem() { return int(intSetting("measurementSystem")); }
bool OptionsManager::setMeasuringSystem(int system) { return setSetting("measurementSystem", system); }
// The name language lives under the key teacherVoiceType, which a new profile starts at 0.
int OptionsManager::asanaNameLanguage() { return int(intSetting("teacherVoiceType")); }
bool OptionsManager::setAsanaNameLanguage(int language) { return setSetting("teacherVoiceType", language); }
// This is the stored choice, not a length of time; timerPeriodInSeconds turns it into seconds.
int OptionsManager::timerPeriod() { return int(intSetting("timerPeriodType")); }
bool OptionsManager::setTimerPeriod(int period) { return setSetting("timerPeriodType", period); }
bool OptionsManager::tapSounds() { return boolSetting("tapSounds"); }
bool OptionsManager::setTapSounds(bool on) { return setSetting("tapSounds", on); }
bool OptionsManager::playVideoAtStart() { return boolSetting("playVideoAtStart"); }
bool OptionsManager::setPlayVideoAtStart(bool on) { return setSetting("playVideoAtStart", on); }
bool OptionsManager::facebookSharing() { return boolSetting("facebookSharing"); }
bool OptionsManager::setFacebookSharing(bool on) { return setSetting("facebookSharing", on); }
bool OptionsManager::facebookSharingProgramStart() { return boolSetting("facebookSharingProgramStart"); }
bool OptionsManager::setFacebookSharingProgramStart(bool on) { return setSetting("facebookSharingProgramStart", on); }
bool OptionsManager::facebookSharingProgramFinish() { return boolSetting("facebookSharingProgramFinish"); }
bool OptionsManager::setFacebookSharingProgramFinish(bool on) { return setSetting("facebookSharingProgramFinish", on); }
bool OptionsManager::facebookSharingProgramCreate() { return boolSetting("facebookSharingProgramCreate"); }
bool OptionsManager::setFacebookSharingProgramCreate(bool on) { return setSetting("facebookSharingProgramCreate", on); }
bool OptionsManager::facebookSharingAsanaCreate() { return boolSetting("facebookSharingAsanaCreate"); }
bool OptionsManager::setFacebookSharingAsanaCreate(bool on) { return setSetting("facebookSharingAsanaCreate", on); }
bool OptionsManager::teacherVoice() { return boolSetting("teacherVoice"); }
bool OptionsManager::setTeacherVoice(bool on) { return setSetting("teacherVoice", on); }
bool OptionsManager::sanskritVoice() { return boolSetting("sanskritVoice"); }
bool OptionsManager::setSanskritVoice(bool on) { return setSetting("sanskritVoice", on); }
bool OptionsManager::calendarAlreadyOpened() { return boolSetting("calendarAlreadyOpened"); }
bool OptionsManager::setCalendarAlreadyOpened(bool on) { return setSetting("calendarAlreadyOpened", on); }
std::string OptionsManager::age() { return stringSetting("age"); }
bool OptionsManager::setAge(std::string const& age) { return setSetting("age", age); }
std::string OptionsManager::weight() { return stringSetting("weight"); }
bool OptionsManager::setWeight(std::string const& weight) { return setSetting("weight", weight); }
bool OptionsManager::calendarStatistic() { return true; }
bool OptionsManager::setCalendarStatistic(bool on) { return setSetting("calendarStatistic", on); }
bool OptionsManager::preloadContent() { return true; }
bool OptionsManager::setPreloadContent(bool on) { return setSetting("preloadContent", on); }

int OptionsManager::timerPeriodInSeconds()
{
    auto type = intSetting("timerPeriodType");
    // Choices 1 to 6 stand for steps of ten seconds, so 3 gives 30 and 6 gives 60. A value outside
    // that range, such as the starting 0, gives 0.
    return type >= 1 && type <= 6 ? int(type) * 10 : 0;
}

bool OptionsManager::relaxPoseIsEnabled()
{
    // The switch alone is not enough: with a duration of 0, or none stored, the pose counts as
    // off.
    return boolSetting("relaxPoseEnabled") && intSetting("relaxPoseDuration") > 0;
}

bool OptionsManager::relaxTrackIsAvailable()
{
    auto options = profile();
    auto identifier = options ? options->relaxTrackIdentifier() : std::nullopt;
    // A stored identifier counts only while the bundle's list has a track for it, so a choice
    // whose track is gone reads as not available.
    return identifier && relaxTrackWithIdentifier(*identifier).has_value();
}

// Quotes and relax tracks

std::vector<CalendarQuote> OptionsManager::getCalendarQuotes()
{
    // Reads the bundle's quotes.plist, which is separate from the quotesNew.txt that seedQuotes
    // copies into stores. A missing or malformed file gives an empty list, and quoteWithDate then
    // has no quote to offer.
    std::vector<CalendarQuote> quotes;
    auto path = Foundation::Bundle::pathForResource("quotes", "plist");
    if (!path)
        return quotes;
    auto list = Foundation::Plist::readFile(*path);
    if (!list || !list->isArray())
        return quotes;
    for (auto const& entry : list->asArray()) {
        if (!entry.isDictionary())
            continue;
        quotes.emplace_back(entry["text"].toString(), entry["author"].toString());
    }
    return quotes;
}

// Picks the same quote for the whole of a calendar day and moves on by one the next day, starting
// over at the end of the list.
std::optional<CalendarQuote> OptionsManager::quoteWithDate(Foundation::Date date) const
{
    if (m_calendarQuotes.empty())
        return std::nullopt;
    auto day = Foundation::Calendar().components(date);
    // The calendar day is placed at midnight UTC, so that the division by 86400 gives a whole day
    // number, whatever the time of day or a clock change.
    auto midnightGMT = Foundation::Calendar("UTC").date(day.year, day.month, day.day);
    auto dayNumber = static_cast<int64_t>(std::trunc(midnightGMT.seconds / 86400.0));
    // With 365 quotes, day 370 gives index 5. The unsigned cast keeps days before the zero day in
    // range as well: with 10 quotes, day -1 becomes 4294967295 and gives index 5.
    auto index = static_cast<uint32_t>(dayNumber) % m_calendarQuotes.size();
    return m_calendarQuotes[index];
}

void OptionsManager::loadRelaxTracks()
{
    if (m_relaxTracks)
        return;
    // Set before the file is read, so a missing or unreadable plist leaves an empty list and not
    // an unset one. The callers can then dereference it at once, and the file is not tried again.
    m_relaxTracks.emplace();
    auto path = Foundation::Bundle::pathForResource("relax_tracks", "plist");
    if (!path)
        return;
    auto list = Foundation::Plist::readFile(*path);
    if (!list || !list->isArray())
        return;
    for (auto const& entry : list->asArray()) {
        if (!entry.isDictionary() || !entry["identifier"].isString())
            continue;
        RelaxTrack track;
        track.setIdentifier(entry["identifier"].asString());
        track.setIsFixedLength(entry["is_fixed_length"].toBool());
        // The plist's order is the display order; a repeated identifier replaces the earlier entry
        // in its place.
        auto known = std::find_if(m_relaxTracks->begin(), m_relaxTracks->end(),
            [&track](RelaxTrack const& earlier) { return earlier.identifier() == track.identifier(); });
        // For identifiers a, b, a the result is a, b, with a holding the values of its second
        // entry.
        if (known != m_relaxTracks->end())
            *known = track;
        else
            m_relaxTracks->push_back(track);
    }
}

// Hands out a copy, so a caller's changes do not reach the cached list.
std::vector<RelaxTrack> OptionsManager::relaxTracks()
{
    loadRelaxTracks();
    return *m_relaxTracks;
}

std::optional<RelaxTrack> OptionsManager::relaxTrackWithIdentifier(std::string const& identifier)
{
    loadRelaxTracks();
    for (auto const& track : *m_relaxTracks) {
        if (track.identifier() == identifier)
            return track;
    }
    return std::nullopt;
}

// Day first, so these texts are for showing and do not sort in date order.
std::string OptionsManager::dateAsStringForDate(Foundation::Date date)
{
    return Foundation::Calendar().format(date, "dd.MM.yyyy");
}
