/*
 * Builds the paths of catalogue files in the local content folder and on the content server by
 * joining strings. A returned path does not mean that the file exists.
 */
#include "ContentPaths.h"

#include <foundation/Paths.h>
#include <foundation/Settings.h>

using Foundation::Paths;

std::string ContentPaths::contentFolder()
{
    return Paths::caches() + "/content.bundle";
}

std::optional<std::string> ContentPaths::fileInFolder(std::string const& folder, std::optional<std::string> const& name)
{
    if (!name || !Paths::isPlainName(*name))
        return std::nullopt;
    return folder + "/" + *name;
}

std::optional<std::string> ContentPaths::contentFile(std::optional<std::string> const& name)
{
    return fileInFolder(contentFolder(), name);
}

std::optional<std::string> ContentPaths::contentVoiceFile(std::string const& language, std::optional<std::string> const& name)
{
    // The language becomes a folder name, and fileInFolder checks only the file name, so the
    // language has to be checked here.
    if (!Paths::isPlainName(language))
        return std::nullopt;
    return fileInFolder(contentFolder() + "/" + language, name);
}

std::string ContentPaths::serverBaseURL()
{
    // Paths are joined with "/", so a base written with a closing slash must not double it: many
    // servers do not find "//ipad_image/...".
    std::string base = Foundation::Settings::string("ContentServerBaseURL");
    auto scheme = base.find("://");
    // Trimming keeps the scheme and one character after it: with "https" the "://" is at 5, so
    // keep is 9. Without a scheme one character stays, so a lone "/" survives.
    size_t keep = scheme == std::string::npos ? 1 : scheme + 4;
    while (base.size() > keep && base.back() == '/')
        base.pop_back();
    return base;
}

std::optional<std::string> ContentPaths::serverPath(char const* kind, std::optional<std::string> const& name)
{
    if (!name)
        return std::nullopt;
    return serverBaseURL() + "/" + kind + "/" + *name;
}

std::optional<std::string> ContentPaths::serverVoicePath(std::string const& language, std::optional<std::string> const& name)
{
    if (!name)
        return std::nullopt;
    return serverBaseURL() + "/iphone_voice/" + language + "/" + *name;
}
