/*
 * Answers whether an installed application opens a scheme or MIME type by reading the desktop's
 * own files. A scheme is turned into its "x-scheme-handler/" type and then takes the same path as
 * any type. That path indexes the installed desktop entries by identifier, walks the association
 * lists from the most important folder down, and last asks the entries which types they declare
 * themselves. The order matters: the first usable match ends the search, and a removal hides an
 * application from whatever is looked at later. Nothing is kept between calls, and a file that
 * cannot be read counts as absent.
 */
#include "DesktopHandlers.h"

#include <foundation/FileSystem.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace Net {

namespace {

// Desktop entries and association lists are a few kilobytes; anything far larger is not one.
constexpr uint64_t MaximumFileBytes = 1 << 20;

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

std::string trim(std::string_view text)
{
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

// Parts come back trimmed and never empty, so callers may take front() and back() of one
// unchecked: "a; ;b;" gives "a" and "b". They own their text, so the argument may be a temporary.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        auto part = trim(text.substr(start, end - start));
        if (!part.empty())
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// An unset variable and an empty one look alike here, so callers fall back to their default for
// both.
std::string environment(char const* name) { return std::getenv(name) ? std::getenv(name) : ""; }

std::string home() { return environment("HOME"); }

// A variable naming one folder, or its default under the home folder; relative paths do not count.
std::optional<std::string> userFolder(char const* name, char const* underHome)
{
    auto value = environment(name);
    if (!value.empty() && value.front() == '/')
        return value;
    if (home().empty())
        return std::nullopt;
    return home() + "/" + underHome;
}

std::vector<std::string> folderList(char const* name, char const* fallback)
{
    auto value = environment(name);
    std::vector<std::string> folders;
    for (auto& folder : split(value.empty() ? fallback : value, ':')) {
        if (folder.front() == '/')
            folders.push_back(std::move(folder));
    }
    return folders;
}

using Groups = std::map<std::string, std::map<std::string, std::string>>;

// The groups of a key file; later duplicates of a key are ignored, as the desktop does.
std::optional<Groups> readKeyFile(std::string const& path)
{
    auto size = Foundation::FileSystem::fileSize(path);
    if (!size || *size > MaximumFileBytes)
        return std::nullopt;
    auto text = Foundation::FileSystem::readText(path);
    if (!text)
        return std::nullopt;
    Groups groups;
    std::string group;
    for (auto const& rawLine : split(*text, '\n')) {
        if (rawLine.front() == '#')
            continue;
        // A lone "[" fails the second test, so the line has at least two characters and the length
        // below cannot wrap.
        if (rawLine.front() == '[' && rawLine.back() == ']') {
            group = rawLine.substr(1, rawLine.size() - 2);
            continue;
        }
        // The first "=" divides the line, so "Exec=env A=b" gives the key "Exec" and the value
        // "env A=b". Lines ahead of a group header are skipped.
        auto equals = rawLine.find('=');
        if (group.empty() || equals == std::string::npos)
            continue;
        groups[group].emplace(trim(std::string_view(rawLine).substr(0, equals)), trim(std::string_view(rawLine).substr(equals + 1)));
    }
    return groups;
}

struct Entry {
    bool usable { false };
    std::set<std::string> types;
};

Entry readEntry(std::string const& path)
{
    Entry entry;
    auto groups = readKeyFile(path);
    if (!groups)
        return entry;
    auto found = groups->find("Desktop Entry");
    if (found == groups->end())
        return entry;
    auto const& keys = found->second;
    auto value = [&](char const* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    entry.usable = value("Type") == "Application" && value("Hidden") != "true"
        && (!value("Exec").empty() || value("DBusActivatable") == "true");
    for (auto const& type : split(value("MimeType"), ';'))
        entry.types.insert(lower(type));
    return entry;
}

// Installed desktop entries by their desktop file identifier (the path below the applications
// folder with "/" as "-"); the first folder that holds an identifier wins.
std::map<std::string, std::string> installedEntries()
{
    std::map<std::string, std::string> entries;
    for (auto const& folder : DesktopHandlers::applicationFolders()) {
        // A folder that is missing or fails midway sets this and ends only its own loop; the next
        // folder starts with a fresh one.
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(folder, error), end;
        for (; !error && it != end; it.increment(error)) {
            auto const& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(error))
                continue;
            auto relative = std::filesystem::relative(path, folder, error).generic_string();
            // The relative path "kde/viewer.desktop" becomes "kde-viewer.desktop", the form in
            // which association lists name it.
            std::replace(relative.begin(), relative.end(), '/', '-');
            entries.emplace(relative, path.string());
        }
    }
    return entries;
}

}

std::vector<std::string> DesktopHandlers::applicationFolders()
{
    std::vector<std::string> folders;
    if (auto dataHome = userFolder("XDG_DATA_HOME", ".local/share"))
        folders.push_back(*dataHome + "/applications");
    for (auto const& folder : folderList("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"))
        folders.push_back(folder + "/applications");
    return folders;
}

// The order is the precedence hasHandlerForType relies on: the user's configuration, then the
// system's, then the application folders.
std::vector<std::string> DesktopHandlers::mimeappsFolders()
{
    std::vector<std::string> folders;
    if (auto configHome = userFolder("XDG_CONFIG_HOME", ".config"))
        folders.push_back(*configHome);
    for (auto const& folder : folderList("XDG_CONFIG_DIRS", "/etc/xdg"))
        folders.push_back(folder);
    for (auto const& folder : applicationFolders())
        folders.push_back(folder);
    return folders;
}

bool DesktopHandlers::hasHandlerForScheme(std::string_view scheme)
{
    if (scheme.empty())
        return false;
    return hasHandlerForType("x-scheme-handler/" + lower(scheme));
}

bool DesktopHandlers::hasHandlerForType(std::string_view mimeType)
{
    auto type = lower(mimeType);
    auto installed = installedEntries();
    // Entries already parsed during this call, as several lists may name the same identifier.
    // References handed out stay valid because a std::map does not move its elements on insertion.
    std::map<std::string, Entry> read;
    auto entry = [&](std::string const& id) -> Entry const& {
        auto cached = read.find(id);
        if (cached != read.end())
            return cached->second;
        auto path = installed.find(id);
        // An identifier that no folder holds gets an empty Entry, which is not usable, so a list
        // naming an uninstalled application does not count.
        return read.emplace(id, path == installed.end() ? Entry {} : readEntry(path->second)).first->second;
    };

    // Each list's removals hide what less important lists and the entries themselves declare.
    std::set<std::string> removed;
    std::vector<std::string> lists;
    // "KDE:GNOME" puts kde-mimeapps.list and gnome-mimeapps.list ahead of the plain list in each
    // folder.
    for (auto const& desktop : split(lower(environment("XDG_CURRENT_DESKTOP")), ':'))
        lists.push_back(desktop + "-mimeapps.list");
    lists.push_back("mimeapps.list");
    for (auto const& folder : mimeappsFolders()) {
        for (auto const& name : lists) {
            auto groups = readKeyFile(folder + "/" + name);
            if (!groups)
                continue;
            auto idsFor = [&](char const* group) {
                std::vector<std::string> ids;
                auto found = groups->find(group);
                if (found == groups->end())
                    return ids;
                for (auto const& [key, value] : found->second) {
                    if (lower(key) == type)
                        ids = split(value, ';');
                }
                return ids;
            };
            for (auto const* group : { "Default Applications", "Added Associations" }) {
                for (auto const& id : idsFor(group)) {
                    // The list's word is enough here: the entry has to be usable but need not
                    // declare the type itself.
                    if (!removed.count(id) && entry(id).usable)
                        return true;
                }
            }
            // Collected only after this list's own defaults and additions were tried, so its
            // removals do not cancel its own associations.
            for (auto const& id : idsFor("Removed Associations"))
                removed.insert(id);
        }
    }
    // Reached when no list led to a usable application: what the entries declare themselves
    // decides, less the identifiers removed on the way.
    for (auto const& [id, path] : installed) {
        if (removed.count(id))
            continue;
        auto const& declared = entry(id);
        if (declared.usable && declared.types.count(type))
            return true;
    }
    return false;
}

}
