/*
 * Settles one locale identifier from the override or the environment, and cuts country and
 * language codes out of it. The override is shared state behind a mutex. Both sources go through
 * the same normalization, so the code that splits identifiers only has to look for underscores.
 */
#include <foundation/Locale.h>

#include <foundation/Strings.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <mutex>

namespace Foundation {

namespace {

std::mutex s_mutex;
std::string s_override;

// The encoding is cut before the comparison, so "C.UTF-8" becomes "C" and then "en_US";
// "pt-BR.UTF-8" gives "pt_BR".
std::string normalized(std::string name)
{
    auto cut = name.find_first_of(".@");
    if (cut != std::string::npos)
        name.resize(cut);
    for (auto& c : name) {
        if (c == '-')
            c = '_';
    }
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US";
    return name;
}

}

std::string Locale::current()
{
    {
        std::lock_guard lock(s_mutex);
        if (!s_override.empty())
            return s_override;
    }
    // A variable that is set but empty is passed over, and the next one decides.
    for (auto name : { "LC_ALL", "LC_TIME", "LANG" }) {
        if (char const* v = std::getenv(name); v && *v)
            return normalized(v);
    }
    return "en_US";
}

std::string Locale::countryCode()
{
    auto id = current();
    // The last underscore counts: "zh_Hans_CN" gives "CN".
    auto underscore = id.rfind('_');
    if (underscore == std::string::npos)
        return {};
    auto country = id.substr(underscore + 1);
    // "zh_Hans" names a script, not a country.
    if (country.size() != 2 && country.size() != 3)
        return {};
    return country;
}

std::string Locale::languageCode()
{
    auto id = current();
    return id.substr(0, id.find('_'));
}

std::string Locale::interface()
{
    auto language = Strings::languageFor("Localizable");
    auto desktop = current();
    if (desktop.substr(0, desktop.find('_')) == language)
        return desktop;
    return language;
}

void Locale::setCurrent(std::string identifier)
{
    std::lock_guard lock(s_mutex);
    // Empty is tested before normalizing, which would turn it into "en_US" and pin that instead of
    // clearing the override.
    s_override = identifier.empty() ? std::string() : normalized(std::move(identifier));
}

std::string Locale::nativeLanguageName(std::string const& code)
{
    icu::Locale locale(code.c_str());
    icu::UnicodeString name;
    locale.getDisplayLanguage(locale, name);
    if (name.isBogus() || name.isEmpty())
        return code;
    // Capitalize the first letter in the language's own rules.
    icu::UnicodeString first(name, 0, 1);
    first.toTitle(nullptr, locale);
    name.replace(0, 1, first);
    std::string text;
    name.toUTF8String(text);
    return text;
}

}
