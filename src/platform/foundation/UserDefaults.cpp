#include <foundation/UserDefaults.h>

#include <foundation/Paths.h>
#include <foundation/Plist.h>

#include <cstdlib>
#include <memory>

namespace Foundation {

namespace {

std::mutex s_standardMutex;
std::unique_ptr<UserDefaults> s_standard;

std::string languageFromLocaleName(std::string name)
{
    // "de_CH.UTF-8@euro" -> "de-CH"
    auto cut = name.find_first_of(".@");
    if (cut != std::string::npos)
        name.resize(cut);
    for (auto& c : name) {
        if (c == '_')
            c = '-';
    }
    if (name.empty() || name == "C" || name == "POSIX")
        return "en";
    return name;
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
    if (auto stored = Plist::readFile(m_path); stored && stored->isDictionary())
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
    std::vector<std::string> languages;
    if (char const* list = std::getenv("LANGUAGE"); list && *list) {
        std::string text(list);
        size_t start = 0;
        while (start <= text.size()) {
            auto colon = text.find(':', start);
            auto part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!part.empty())
                languages.push_back(languageFromLocaleName(part));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    if (languages.empty()) {
        for (auto name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
            if (char const* v = std::getenv(name); v && *v) {
                languages.push_back(languageFromLocaleName(v));
                break;
            }
        }
    }
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

}
