#pragma once

#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace TestSupport {

// A new private folder in the temporary directory ("<prefix>-XXXXXX") made the application's home,
// the bundle that ZELVO_BUNDLE names (else the given one), fresh user defaults and the English
// strings tables.
inline std::filesystem::path makeFreshHome(std::string const& prefix, char const* defaultBundle = "")
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary home from " + pattern);
    Foundation::Paths::setHome(pattern);
    char const* bundle = std::getenv("ZELVO_BUNDLE");
    Foundation::Paths::setBundle(bundle ? bundle : defaultBundle);
    Foundation::UserDefaults::resetStandard();
    Foundation::Strings::setPreferredLanguages({ "en" });
    Foundation::Strings::clearCache();
    return pattern;
}

}
