#include <foundation/UserDefaults.h>

#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/StoredList.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace Foundation {

namespace {

std::mutex s_standardMutex;
std::unique_ptr<UserDefaults> s_standard;

bool isAsciiLetters(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string uppered(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A locale name without its codeset and modifier: "de_CH.UTF-8@euro" -> "de_CH".
std::string_view localePart(std::string_view name)
{
    return name.substr(0, name.find_first_of(".@"));
}

bool isPlainCLocale(std::string_view name)
{
    auto part = localePart(name);
    return part.empty() || part == "C" || part == "POSIX";
}

// The language code a tablet reports for a desktop locale ("de_DE.UTF-8", "pt_BR", "zh-Hant"): the
// language alone, as its language list offers one language per tongue, except where that list tells
// variants apart: Chinese by its script ("zh-Hans", "zh-Hant") and the Portuguese of Portugal
// ("pt-PT"). An Austrian or Swiss German locale is "de", a British English one "en". Empty when the
// name is no locale name.
std::string languageFromLocaleName(std::string_view name)
{
    auto part = localePart(name);
    if (part == "C" || part == "POSIX")
        return "en";
    std::vector<std::string_view> subtags;
    size_t start = 0;
    while (start <= part.size()) {
        auto cut = part.find_first_of("_-", start);
        subtags.push_back(part.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos)
            break;
        start = cut + 1;
    }
    if (subtags.empty() || subtags[0].size() < 2 || subtags[0].size() > 3 || !isAsciiLetters(subtags[0]))
        return {};
    auto language = lowered(subtags[0]);
    std::string script;
    std::string region;
    for (size_t i = 1; i < subtags.size(); ++i) {
        if (subtags[i].size() == 4 && isAsciiLetters(subtags[i]) && script.empty())
            script = lowered(subtags[i]);
        else if (subtags[i].size() == 2 && isAsciiLetters(subtags[i]) && region.empty())
            region = uppered(subtags[i]);
    }
    if (language == "zh") {
        bool traditional = script == "hant" || (script.empty() && (region == "TW" || region == "HK" || region == "MO"));
        return traditional ? "zh-Hant" : "zh-Hans";
    }
    if (language == "pt" && region == "PT")
        return "pt-PT";
    return language;
}

}

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(s_standardMutex);
    if (!s_standard)
        s_standard = std::make_unique<UserDefaults>(Paths::join(Paths::preferences(), FileName));
    return *s_standard;
}

void UserDefaults::resetStandard()
{
    std::lock_guard lock(s_standardMutex);
    if (s_standard) {
        std::lock_guard instanceLock(s_standard->m_mutex);
        s_standard->m_dirty = false;
    }
    s_standard.reset();
}

UserDefaults::UserDefaults(std::string path)
    : m_path(std::move(path))
{
    // Damaged defaults are set aside: the defaults answer and the next synchronize writes a list
    // that reads again.
    if (auto stored = StoredList::read(m_path))
        m_values = stored->asDictionary();
}

UserDefaults::~UserDefaults()
{
    synchronize();
}

Value UserDefaults::object(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    if (auto const* v = m_values.find(key))
        return *v;
    return m_registered.get(key);
}

std::string UserDefaults::string(std::string_view key) const { return object(key).toString(); }
int64_t UserDefaults::integer(std::string_view key) const { return object(key).toInt(); }
double UserDefaults::real(std::string_view key) const { return object(key).toDouble(); }
bool UserDefaults::boolean(std::string_view key) const { return object(key).toBool(); }
std::optional<Date> UserDefaults::date(std::string_view key) const { return object(key).asDate(); }
Array UserDefaults::array(std::string_view key) const { return object(key).asArray(); }
Dictionary UserDefaults::dictionary(std::string_view key) const { return object(key).asDictionary(); }

void UserDefaults::set(std::string_view key, Value value)
{
    if (value.isNull()) {
        remove(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    // The same value again (a start remembering the user it opened) leaves nothing to write.
    if (auto const* stored = m_values.find(key); stored && stored->type() == value.type() && *stored == value)
        return;
    m_values.set(std::string(key), std::move(value));
    m_dirty = true;
}

void UserDefaults::remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    if (m_values.remove(key))
        m_dirty = true;
}

void UserDefaults::registerDefaults(Dictionary const& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto const& [key, value] : defaults)
        m_registered.set(key, value);
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    if (!m_dirty)
        return true;
    if (!Plist::writeFile(m_path, Value(m_values), Plist::Format::XML))
        return false;
    m_dirty = false;
    return true;
}

std::vector<std::string> UserDefaults::preferredLanguages() const
{
    std::vector<std::string> languages;
    auto stored = object(AppleLanguagesKey);
    if (stored.isArray()) {
        for (auto const& element : stored.asArray()) {
            if (element.isString() && !element.asString().empty())
                languages.push_back(element.asString());
        }
    }
    if (languages.empty())
        languages = systemLanguages();
    return languages;
}

std::vector<std::string> UserDefaults::systemLanguages()
{
    // The messages' locale, as the C library chooses it.
    std::string locale;
    for (auto name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        if (char const* v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    }
    // As gettext does, the list in LANGUAGE counts only when a locale other than "C" is set: a
    // desktop in the "C" locale shows every program untranslated.
    if (isPlainCLocale(locale))
        return { "en" };
    std::vector<std::string> languages;
    auto add = [&](std::string_view name) {
        auto code = languageFromLocaleName(name);
        if (!code.empty() && std::find(languages.begin(), languages.end(), code) == languages.end())
            languages.push_back(std::move(code));
    };
    if (char const* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view text(list);
        size_t start = 0;
        while (start <= text.size()) {
            auto colon = text.find(':', start);
            add(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
    }
    if (languages.empty())
        add(locale);
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

}
