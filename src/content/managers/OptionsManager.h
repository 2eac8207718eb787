#pragma once

#include <CalendarQuote.h>
#include <RelaxTrack.h>
#include <foundation/Value.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXDataBaseManager;
class Options;

// One user of the device as the user lists see it: "name" ("User" when the profile has none),
// "uuid" (the user's folder name), "email" when the profile has one, and "password" only as the
// sign that the profile is protected (its value is a marker, never the password or its hash).
using UserEntry = Foundation::Dictionary;

// Everything that belongs to the current user: the users of the device, which one is current, that
// user's folder and options store with its one Options record, and the lists every user shares (the
// quotes of the day and the relax tracks). One instance at a time, used on the main thread only.
class OptionsManager {
public:
    static OptionsManager& manager();
    // Drops the shared instance; the next manager() starts with no current user.
    static void update();
    // The one instance is made by manager(); direct allocation is refused.
    static OptionsManager* alloc();
    static OptionsManager* hiddenAlloc();
    ~OptionsManager();
    OptionsManager(OptionsManager const&) = delete;
    OptionsManager& operator=(OptionsManager const&) = delete;

    // Users and profile.
    std::vector<UserEntry> const& users();
    void reloadUsers();
    // False (and nothing changes) when the identifier is not a UUID.
    bool loadUserProfileWithUUID(std::string const& uuid);
    std::optional<std::string> const& currentUserUUID() const { return m_currentUserUUID; }
    std::string userDirectoryWithUUID(std::string const& uuid) const;
    // Empty while no user is loaded.
    std::string currentUserDirectory() const;
    void createDirectoryForUserWithUUID(std::string const& uuid);
    // Null while no user is loaded, when the store cannot be read, or when a new record cannot be
    // stored.
    std::shared_ptr<Options> profile();
    // Saves changes callers made to the record; a refusal is logged and drops them, as the setters do.
    bool saveProfile();
    // False when the profile could not be stored (lastSaveFailure() then tells why): nothing the
    // attempt made stays (the user's folder, an empty store), and the user current before is current
    // again.
    bool createProfileWithUserUUID(std::string const& uuid, std::string const& name, std::string const& email,
        std::string const& password, int group, std::string const& age, float weight, float height, int measuringSystem);
    bool updateProfile(std::shared_ptr<Options> const& profile, std::string const& name, std::string const& email,
        std::string const& password, int group, std::string const& age, float weight, float height, int measuringSystem);
    // What a save does with the stored password: the profile editor never holds the stored hash.
    enum class PasswordChange { Keep, Remove, Set };
    bool updateProfile(std::shared_ptr<Options> const& profile, std::string const& name, std::string const& email,
        PasswordChange change, std::string const& password, int group, std::string const& age, float weight, float height,
        int measuringSystem);
    // Removes the current user with every store and file; ends this instance (update()) first, so the
    // caller must not use the reference it held.
    void deleteCurrentProfile();
    std::shared_ptr<Options> profileForUserUUID(std::string const& uuid);
    HXDataBaseManager* dbManager() const { return m_dbManager.get(); }

    // Passwords: kept only as a salted slow hash ("$argon2id$..."; the PBKDF2 form
    // "pbkdf2-sha256$<iterations>$<salt>$<hash>" of older versions still verifies). Checks a typed
    // password against the profile of the user with that identifier; a profile without password
    // accepts only the empty text. A successful check replaces an older hash by an Argon2id one.
    bool checkPasswordForUserUUID(std::string const& uuid, std::string const& typed);
    bool checkPassword(std::shared_ptr<Options> const& profile, std::string const& typed) const;
    static std::string passwordHash(std::string const& password);
    static std::string legacyPasswordHash(std::string const& password, int iterations);
    static bool isPasswordHash(std::string const& stored);
    static bool isLegacyPasswordHash(std::string const& stored);
    static bool verifyPassword(std::string const& stored, std::string const& typed);

    // The check split for callers that run the slow part on a worker thread: read the stored hash on
    // the main thread, check it anywhere (a pure function), then write an upgraded hash back on the
    // main thread.
    struct PasswordCheck {
        bool accepted { false };
        // Set when the stored hash is of an older kind and should be replaced.
        std::optional<std::string> upgradedHash;
    };
    // Nothing when there is no such user; "" for a profile without password.
    std::optional<std::string> storedPasswordForUserUUID(std::string const& uuid);
    static PasswordCheck checkStoredPassword(std::optional<std::string> const& stored, std::string const& typed);
    // Stores the hash ("" removes the password) when the stored value still equals `expected` (no
    // expectation: always); false, with nothing changed, when it does not or the save fails.
    bool replacePasswordHashForUserUUID(std::string const& uuid, std::optional<std::string> const& expected, std::string const& hash);

    // Settings of the current profile; each setter saves the options store at once and returns
    // whether the value is stored (a value already stored needs no save). A refusal is logged with
    // the setting's name and drops the change; lastSaveFailure() then tells why, as an errno value
    // (ENOSPC, EROFS...), until the next refusal.
    int lastSaveFailure() const { return m_lastSaveFailure; }
    std::string liveSupportEmail();
    bool setLiveSupportEmail(std::string const& email);
    int measuringSystem();
    bool setMeasuringSystem(int system);
    int asanaNameLanguage();
    bool setAsanaNameLanguage(int language);
    int timerPeriod();
    bool setTimerPeriod(int period);
    bool tapSounds();
    bool setTapSounds(bool on);
    bool playVideoAtStart();
    bool setPlayVideoAtStart(bool on);
    bool facebookSharing();
    bool setFacebookSharing(bool on);
    bool facebookSharingProgramStart();
    bool setFacebookSharingProgramStart(bool on);
    bool facebookSharingProgramFinish();
    bool setFacebookSharingProgramFinish(bool on);
    bool facebookSharingProgramCreate();
    bool setFacebookSharingProgramCreate(bool on);
    bool facebookSharingAsanaCreate();
    bool setFacebookSharingAsanaCreate(bool on);
    bool teacherVoice();
    bool setTeacherVoice(bool on);
    bool sanskritVoice();
    bool setSanskritVoice(bool on);
    bool calendarAlreadyOpened();
    bool setCalendarAlreadyOpened(bool on);
    std::string age();
    bool setAge(std::string const& age);
    std::string weight();
    bool setWeight(std::string const& weight);
    // Always YES, whatever is stored.
    bool calendarStatistic();
    bool setCalendarStatistic(bool on);
    bool preloadContent();
    bool setPreloadContent(bool on);

    int timerPeriodInSeconds();
    bool relaxPoseIsEnabled();
    bool relaxTrackIsAvailable();

    // Quotes and relax tracks.
    std::optional<CalendarQuote> quoteWithDate(Foundation::Date date) const;
    static std::vector<CalendarQuote> getCalendarQuotes();
    std::vector<RelaxTrack> relaxTracks();
    std::optional<RelaxTrack> relaxTrackWithIdentifier(std::string const& identifier);
    static std::string dateAsStringForDate(Foundation::Date date);

private:
    OptionsManager();
    void hiddenInit();

    std::unique_ptr<HXDataBaseManager> openOptionsStore(std::string const& folder) const;
    std::shared_ptr<Options> firstOptions(HXDataBaseManager& store) const;
    void convertClearPassword(HXDataBaseManager& store, std::shared_ptr<Options> const& options) const;
    void seedQuotes();
    bool saveProfileChanges(std::shared_ptr<Options> const& profile);
    void writeProfile(std::shared_ptr<Options> const& profile, std::string const& name, std::string const& email,
        std::string const& password, int group, std::string const& age, float weight, float height, int measuringSystem);
    bool boolSetting(char const* key);
    int64_t intSetting(char const* key);
    std::string stringSetting(char const* key);
    bool setSetting(char const* key, Foundation::Value value);
    void loadRelaxTracks();

    std::unique_ptr<HXDataBaseManager> m_dbManager;
    std::optional<std::string> m_currentUserUUID;
    std::optional<std::vector<UserEntry>> m_users;
    std::vector<CalendarQuote> m_calendarQuotes;
    std::optional<std::vector<RelaxTrack>> m_relaxTracks;
    int m_lastSaveFailure { 0 };
};
