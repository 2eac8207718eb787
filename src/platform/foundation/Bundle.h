#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// Resources of the application bundle (Paths::bundle()).
class Bundle {
public:
    // The file "<name>.<type>" (or "<name>" when type is empty) in the bundle folder or its
    // subdirectory: first the unlocalized file, then "<lang>.lproj/" of each preferred language (as
    // the strings tables choose them), then "en.lproj/". Names must be plain (no "/" or ".."),
    // a subdirectory must stay inside the bundle. std::nullopt when no such regular file exists.
    static std::optional<std::string> pathForResource(std::string_view name, std::string_view type = {},
        std::string_view subdirectory = {});
    // Info.plist of the bundle as a dictionary (empty when missing or malformed); read on every call.
    static Dictionary infoDictionary();
    // The bundle's localization codes: "CFBundleLocalizations" of Info.plist in its order, else the
    // codes of its "<lang>.lproj" folders in name order.
    static std::vector<std::string> localizations();
};

}
