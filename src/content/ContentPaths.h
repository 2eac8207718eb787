#pragma once

#include <optional>
#include <string>

// Where catalogue content lives: the local content folder shared by all users and the content
// server's addresses. Names given here come from the catalogue or from shared files, so a local path
// is made only of a plain file name (no folders, no ".."); anything else gives no path.
class ContentPaths {
public:
    // "<caches>/content.bundle".
    static std::string contentFolder();
    // "<caches>/content.bundle/<name>"; nothing for a missing or unsafe name.
    static std::optional<std::string> contentFile(std::optional<std::string> const& name);
    // "<caches>/content.bundle/<language>/<name>".
    static std::optional<std::string> contentVoiceFile(std::string const& language, std::optional<std::string> const& name);
    // "<folder>/<name>" for a plain name.
    static std::optional<std::string> fileInFolder(std::string const& folder, std::optional<std::string> const& name);

    // The content server's base address, the setting "ContentServerBaseURL".
    static std::string serverBaseURL();
    // "<base>/<kind>/<name>" ("ipad_image", "ipad_video", "music", "relax"); nothing for no name.
    static std::optional<std::string> serverPath(char const* kind, std::optional<std::string> const& name);
    // "<base>/iphone_voice/<language>/<name>".
    static std::optional<std::string> serverVoicePath(std::string const& language, std::optional<std::string> const& name);
};
