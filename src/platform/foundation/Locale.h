#pragma once

#include <string>

namespace Foundation {

// The current locale, as the platform's locale queries see it: setCurrent() when set, else the
// environment (LC_ALL, LC_TIME, LANG; "C" and "POSIX" mean en_US). Identifiers look like "de_DE".
class Locale {
public:
    static std::string current();
    // "de_DE" -> "DE"; empty when the locale names no country.
    static std::string countryCode();
    // "de_DE" -> "de".
    static std::string languageCode();
    // The name of the language of a code ("de", "pt_BR") in that language itself ("Deutsch"), first
    // letter capitalized; the code when ICU knows no name.
    static std::string nativeLanguageName(std::string const& code);
    // Tests and the language option; an empty text returns to the environment's locale.
    static void setCurrent(std::string identifier);
};

}
