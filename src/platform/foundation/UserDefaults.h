#pragma once

#include <foundation/Value.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// The user defaults: a dictionary kept as the property list Library/Preferences/UserDefaults.plist
// in the app home. Values set are visible at once; synchronize() writes them to disk (to a temporary
// name, then renamed). Registered defaults answer for keys that were never set and are not stored.
// A stored list that cannot be read, or is no dictionary, is set aside (StoredList) and the defaults
// start empty. Thread-safe.
class UserDefaults {
public:
    static constexpr char const* FileName = "UserDefaults.plist";
    static constexpr char const* AppleLanguagesKey = "AppleLanguages";

    // The instance for the current app home, read from disk on first use.
    static UserDefaults& standard();
    // Forgets the instance without writing it, so the next standard() reads the (new) app home.
    // Tests call it after changing the home.
    static void resetStandard();

    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(UserDefaults const&) = delete;
    UserDefaults& operator=(UserDefaults const&) = delete;

    std::string const& path() const { return m_path; }

    // The stored value, else the registered default, else a null value.
    Value object(std::string_view key) const;
    bool contains(std::string_view key) const { return !object(key).isNull(); }
    // Lenient typed reads (numbers and texts convert as Value does; absent gives 0 / "" / false).
    std::string string(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    double real(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;
    Array array(std::string_view key) const;
    Dictionary dictionary(std::string_view key) const;

    // Setting a null value removes the key.
    void set(std::string_view key, Value value);
    void remove(std::string_view key);
    void registerDefaults(Dictionary const& defaults);
    // Every stored key and value (registered defaults not included).
    Dictionary dictionaryRepresentation() const;

    // Writes the stored values when anything changed since the last write; true on success.
    bool synchronize();

    // The user's preferred language codes in order: "AppleLanguages" when it holds a non-empty array
    // of texts, else the system's.
    std::vector<std::string> preferredLanguages() const;
    // The desktop's languages as a tablet names them: the list in LANGUAGE, else the locale of
    // LC_ALL, LC_MESSAGES or LANG (the first one set), each as its plain language code ("de" for
    // de_DE.UTF-8, de_AT and de_CH), but "zh-Hans", "zh-Hant" and "pt-PT" where the variant is a
    // language of its own. A "C" or "POSIX" locale, or none, gives "en" alone, whatever
    // LANGUAGE holds.
    static std::vector<std::string> systemLanguages();

private:
    std::string m_path;
    mutable std::mutex m_mutex;
    Dictionary m_values;
    Dictionary m_registered;
    bool m_dirty { false };
};

}
