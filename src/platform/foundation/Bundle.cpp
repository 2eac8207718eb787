/*
 * Finds resource files below the bundle folder and reads what the bundle says about itself.
 * pathForResource() checks the names, lists the possible paths in order of preference and returns
 * the first that is a regular file; localizations() builds on infoDictionary() and falls back to
 * folder names.
 */
#include <foundation/Bundle.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/Strings.h>

#include <algorithm>
#include <vector>

namespace Foundation {

namespace {

// Checks each part between slashes by itself, so "a/.." fails on its second part, and a leading
// slash fails at once. Empty parts are skipped: "a//b" and "a/" are judged by their names alone.
bool isSafeSubdirectory(std::string_view subdirectory)
{
    if (subdirectory.empty())
        return true;
    if (subdirectory.front() == '/')
        return false;
    size_t start = 0;
    while (start <= subdirectory.size()) {
        auto slash = subdirectory.find('/', start);
        auto part = subdirectory.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty() && !Paths::isPlainName(part))
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type, std::string_view subdirectory)
{
    std::string file(name);
    if (!type.empty())
        file += "." + std::string(type);
    if (!Paths::isPlainName(file) || !isSafeSubdirectory(subdirectory))
        return std::nullopt;
    auto folder = Paths::join(Paths::bundle(), subdirectory);

    std::vector<std::string> candidates { Paths::join(folder, file) };
    std::vector<std::string> languages;
    for (auto const& language : Strings::preferredLanguages()) {
        languages.push_back(language);
        // A regional code also tries its bare language: "de-AT" is followed by "de".
        if (auto dash = language.find_first_of("-_"); dash != std::string::npos)
            languages.push_back(language.substr(0, dash));
    }
    languages.push_back("en");
    for (auto const& language : languages) {
        if (Paths::isPlainName(language))
            candidates.push_back(Paths::join(folder, language + ".lproj/" + file));
    }
    for (auto const& path : candidates) {
        if (FileSystem::isFile(path))
            return path;
    }
    return std::nullopt;
}

Dictionary Bundle::infoDictionary()
{
    auto info = Plist::readFile(Paths::join(Paths::bundle(), "Info.plist"));
    if (!info || !info->isDictionary())
        return {};
    return info->asDictionary();
}

std::vector<std::string> Bundle::localizations()
{
    std::vector<std::string> codes;
    auto listed = infoDictionary().get("CFBundleLocalizations");
    // A listed array wins even when no usable code is in it; the folders are then not looked at.
    if (listed.isArray()) {
        for (auto const& code : listed.asArray()) {
            if (code.isString() && !code.asString().empty())
                codes.push_back(code.asString());
        }
        return codes;
    }
    for (auto const& name : FileSystem::list(Paths::bundle())) {
        // The suffix has 6 characters, so a bare ".lproj" is skipped and "de.lproj" gives "de".
        if (name.size() > 6 && name.ends_with(".lproj"))
            codes.push_back(name.substr(0, name.size() - 6));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

}
