/*
 * Answers each look-up through value(), which tries the overrides, then the environment, then one
 * dictionary merged from the two plist files. The typed getters convert what it returns and use
 * their fallback only when it is null. Overrides and the merged files share one mutex. The files
 * are loaded on the first look-up that gets as far as them, while the environment is read afresh
 * each time, outside the lock.
 */
#include <foundation/Settings.h>

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace Foundation {

namespace {

struct State {
    std::mutex mutex;
    Dictionary overrides;
    // Empty means not read yet; an empty dictionary means read and nothing found, so absent files
    // are not tried again on each look-up.
    std::optional<Dictionary> files;
};

State& state()
{
    // Never destroyed, as the strings' tables: a worker still running at exit may read a setting.
    static State& s = *new State;
    return s;
}

Dictionary loadFiles()
{
    Dictionary merged;
    // The bundle comes first so that the home file, merged second, replaces its values key by key.
    for (auto const& path : { Paths::join(Paths::bundle(), "Settings.plist"), Paths::join(Paths::home(), "Settings.plist") }) {
        auto plist = Plist::readFile(path);
        if (!plist || !plist->isDictionary()) {
            // Settings are a person's own file, left where it is: said once, as settings are read
            // once.
            if (FileSystem::exists(path))
                Log::message("%@ cannot be read (it is damaged or not a dictionary): its settings are not used", path);
            continue;
        }
        for (auto const& [key, value] : plist->asDictionary())
            merged.set(key, value);
    }
    return merged;
}

std::optional<std::string> fromEnvironment(std::string_view name)
{
    std::string exact = "ZELVO_" + std::string(name);
    // A variable set to empty text still counts as found and hides the files.
    if (char const* v = std::getenv(exact.c_str()))
        return std::string(v);
    std::string upper = exact;
    for (auto& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (char const* v = std::getenv(upper.c_str()))
        return std::string(v);
    return std::nullopt;
}

bool isTrueText(std::string_view text)
{
    return text == "1" || text == "YES" || text == "yes" || text == "Yes" || text == "true" || text == "TRUE" || text == "True";
}

}

Value Settings::value(std::string_view name)
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (auto const* v = s.overrides.find(name))
            return *v;
    }
    if (auto env = fromEnvironment(name))
        return Value(*env);
    std::lock_guard lock(s.mutex);
    // Loads with the mutex held, so two threads cannot both read the files. The mutex is not
    // recursive: nothing loadFiles() calls may look up a setting.
    if (!s.files)
        s.files = loadFiles();
    return s.files->get(name);
}

bool Settings::contains(std::string_view name)
{
    return !value(name).isNull();
}

std::string Settings::string(std::string_view name, std::string_view fallback)
{
    auto v = value(name);
    if (v.isNull())
        return std::string(fallback);
    return v.toString();
}

int64_t Settings::integer(std::string_view name, int64_t fallback)
{
    auto v = value(name);
    if (v.isNull())
        return fallback;
    if (v.isString() && isTrueText(v.asString()))
        return 1;
    return v.toInt();
}

bool Settings::boolean(std::string_view name, bool fallback)
{
    auto v = value(name);
    if (v.isNull())
        return fallback;
    if (v.isString())
        return isTrueText(v.asString()) || leadingInteger(v.asString()) != 0;
    return v.toBool();
}

void Settings::setOverride(std::string name, Value value)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides.set(std::move(name), std::move(value));
}

void Settings::removeOverride(std::string_view name)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides.remove(name);
}

void Settings::reload()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides.clear();
    s.files.reset();
}

}
