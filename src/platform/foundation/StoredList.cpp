/*
 * Loads a property list and, when it is oversized, unreadable or of the wrong type, moves it to a
 * new name in the same folder. The reading step runs its checks from cheapest to dearest, and the
 * first that fails passes its reason on to the move, which uses that reason only for the log.
 * Callers get the same empty answer for a missing list and a rejected one. No state is kept
 * between calls.
 */
#include <foundation/StoredList.h>

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace Foundation {

namespace {

// A name's stem and its extension with the dot; a hidden name's leading dot is no extension.
std::pair<std::string_view, std::string_view> splitName(std::string_view name)
{
    // The last dot decides: "a.tar.gz" gives "a.tar" and ".gz". Both parts are views into the
    // caller's string, which must outlive them.
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return { name, {} };
    return { name.substr(0, dot), name.substr(dot) };
}

char const* typeName(Value::Type type)
{
    switch (type) {
    case Value::Type::Dictionary:
        return "a dictionary";
    case Value::Type::Array:
        return "an array";
    default:
        return "the kind of list kept there";
    }
}

}

std::optional<Value> StoredList::read(std::string const& path, Kind const& kind)
{
    if (!FileSystem::exists(path))
        return std::nullopt;
    auto size = FileSystem::fileSize(path);
    // Tested before parsing, so an oversized file is never loaded. A size equal to the limit
    // passes, and an unknown size leaves the decision to the parser.
    if (size && *size > kind.maxFileBytes) {
        setAside(path, "it is larger than such a list is ever written");
        return std::nullopt;
    }
    Plist::Error error {};
    auto value = Plist::readFile(path, kind.limits, &error);
    if (!value) {
        setAside(path, error == Plist::Error::TooLarge ? "it would take more than such a list may hold" : "it is damaged");
        return std::nullopt;
    }
    if (value->type() != kind.type) {
        setAside(path, std::string("it is not ") + typeName(kind.type));
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> StoredList::setAside(std::string const& path, std::string_view why)
{
    if (!FileSystem::exists(path))
        return std::nullopt;
    auto aside = freeAsidePath(path);
    // On either failure the file stays where it was, so the next read meets it again.
    if (!aside || !FileSystem::move(path, *aside)) {
        Log::message("%@ cannot be read (%@) and could not be set aside: going on without it", path, std::string(why));
        return std::nullopt;
    }
    Log::message("%@ cannot be read (%@): kept as %@, going on without it", path, std::string(why), *aside);
    return aside;
}

std::optional<std::string> StoredList::freeAsidePath(std::string const& path)
{
    auto folder = Paths::deletingLastComponent(path);
    auto name = asideName(Paths::lastComponent(path), Date::now());
    auto [stem, extension] = splitName(name);
    // Two lists set aside within a second are both kept: the later one takes a number.
    auto aside = Paths::join(folder, name);
    for (int number = 2; FileSystem::exists(aside) && number < 100; ++number)
        aside = Paths::join(folder, std::string(stem) + "-" + std::to_string(number) + std::string(extension));
    // The loop also ends when "-99" is taken, so the last candidate is tested once more.
    if (FileSystem::exists(aside))
        return std::nullopt;
    return aside;
}

std::string StoredList::asideName(std::string_view name, Date when)
{
    auto [stem, extension] = splitName(name);
    // Infinite, NaN or huge times fail the comparison and become 0, since converting them to
    // time_t would be undefined.
    std::time_t seconds = std::fabs(when.seconds) < 1e15 ? std::time_t(when.seconds) : 0;
    std::tm local {};
    char stamp[32] = "";
    if (localtime_r(&seconds, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(stem) + "-damaged-" + stamp + std::string(extension);
}

}
