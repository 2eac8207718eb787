#pragma once

#include <foundation/Value.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// Strings tables: "<bundle>/<lang>.lproj/<Table>.strings", in the usual form
//     /* comment */  // comment
//     "key" = "value";
// with the escapes \n \t \r \" \\ \' \0 \uXXXX and \UXXXX (UTF-16 units; surrogate pairs joined),
// unquoted keys and values of letters, digits and "_.-$:/", and UTF-8 or UTF-16 (with BOM) text.
//
// Look-up: the table of the first preferred language that has the table (a "de-CH" preference also
// tries "de"); a key missing there is looked up in English; a key missing there too gives the key.
// Tables are read once and kept. Thread-safe.
class Strings {
public:
    using Table = std::map<std::string, std::string, std::less<>>;

    // std::nullopt when the text is malformed (the whole table is then ignored, as the platform does).
    static std::optional<Table> parse(std::string_view bytes);

    static std::string localized(std::string_view key, std::string_view table = "Localizable");
    static std::string localized(std::string_view key, std::string_view table, std::string_view language);

    // The languages to try, in order; by default the user defaults' preferred languages. Tests and
    // the language option set them; an empty list returns to the default.
    static void setPreferredLanguages(std::vector<std::string> languages);
    static std::vector<std::string> preferredLanguages();
    // The language whose tables are used for `table`: the first preferred one that has it, else "en".
    static std::string languageFor(std::string_view table);
    // Forgets every table read so far (after the bundle or the languages change).
    static void clearCache();

    // Each word with its first letter in upper case and the rest in lower case ("мАРТ 2026" gives
    // "Март 2026"), in any script.
    static std::string capitalized(std::string_view text);
};

}
