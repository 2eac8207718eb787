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
    // The locale numbers and dates are shown and typed in: the language the interface speaks (the
    // strings tables found for the preferred languages), with the desktop's region when the desktop's
    // locale speaks that language too ("de_CH" for German on a Swiss desktop, "de" for German chosen
    // on an English one).
    static std::string interface();
    // The name of the language of a code ("de", "pt_BR") in that language itself ("Deutsch"), first
    // letter capitalized; the code when ICU knows no name.
    static std::string nativeLanguageName(std::string const& code);
    // Tests and the language option; an empty text returns to the environment's locale.
    static void setCurrent(std::string identifier);
};

}
