#pragma once

#include <foundation/Strings.h>

#include <string>

// The programs' screens read their texts from the interface language's tables, "Localizable" unless
// a screen names another.
inline std::string localized(char const* key, char const* table = "Localizable")
{
    return Foundation::Strings::localized(key, table);
}
