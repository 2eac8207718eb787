#pragma once

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace TestTexts {

// The English text of a key, read from the bundle's English table itself. A test that compares what
// a screen shows with a look-up of the key would pass when the key is missing, since the look-up then
// hands back the key and the screen shows that same key: a key the English table lacks fails here
// instead.
inline std::string englishText(std::string_view key, std::string_view table = "Localizable")
{
    static std::map<std::string, Foundation::Strings::Table, std::less<>> tables;
    auto found = tables.find(table);
    if (found == tables.end()) {
        auto path = Foundation::Paths::join(Foundation::Paths::bundle(), "en.lproj/" + std::string(table) + ".strings");
        auto bytes = Foundation::FileSystem::readText(path);
        auto parsed = bytes ? Foundation::Strings::parse(*bytes) : std::nullopt;
        found = tables.emplace(std::string(table), parsed.value_or(Foundation::Strings::Table {})).first;
    }
    auto text = found->second.find(key);
    if (text == found->second.end()) {
        ADD_FAILURE() << "the English table " << table << " has no key " << key;
        return "(no English text for " + std::string(key) + ")";
    }
    return text->second;
}

}

using TestTexts::englishText;
