#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Foundation {

// The application's settings: service addresses, account names and credentials.
//
// A setting is looked up, first match wins, in:
//   1. a value set with setOverride() (tests),
//   2. the environment: ZELVO_<Name> exactly as named, then ZELVO_<NAME> in upper case
//      ("ContentServerBaseURL" -> ZELVO_ContentServerBaseURL, then ZELVO_CONTENTSERVERBASEURL),
//   3. $ZELVO_HOME/Settings.plist,
//   4. Settings.plist in the bundle (the defaults; credentials there are empty).
// The two files are read once and kept; reload() reads them again. Values are never logged.
class Settings {
public:
    // The raw value; a null value when no source names the setting. Environment values are text.
    static Value value(std::string_view name);
    static std::string string(std::string_view name, std::string_view fallback = {});
    // Numbers as numbers, texts by their leading whole number, "YES"/"true" style texts as 1.
    static int64_t integer(std::string_view name, int64_t fallback = 0);
    // True for true, a non-zero number, or a text "1", "YES", "yes", "true", "TRUE".
    static bool boolean(std::string_view name, bool fallback = false);
    static bool contains(std::string_view name);

    static void setOverride(std::string name, Value value);
    static void removeOverride(std::string_view name);
    // Drops every override and forgets the files, so they are read again on the next look-up.
    static void reload();
};

}
