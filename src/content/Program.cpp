/*
 * Reads and edits a program's related objects through the store, and works out its displayed texts
 * and total length. The relation methods are typed wrappers over string keys, so a getter and its
 * add and remove methods must use the same key. Display texts come from one catalogue entry, found
 * by identifier and split at its bars. durationString reads the stored duration, which adding or
 * removing poses here leaves as it was until reloadDurations runs.
 */
#include "Program.h"

#include "Asana.h"
#include "ContentEnvironment.h"
#include "Playlist.h"
#include "Pose.h"
#include "ProgramLevel.h"
#include "ProgramLog.h"
#include "ProgramStyle.h"
#include "ProgramTarget.h"

#include <foundation/Formatter.h>
#include <foundation/Strings.h>

#include <cmath>

std::vector<std::shared_ptr<Pose>> Program::poses() const
{
    return Store::objectsOfClass<Pose>(objects("poses"));
}

std::vector<std::shared_ptr<ProgramLevel>> Program::levels() const
{
    return Store::objectsOfClass<ProgramLevel>(objects("levels"));
}

std::vector<std::shared_ptr<ProgramStyle>> Program::styles() const
{
    return Store::objectsOfClass<ProgramStyle>(objects("styles"));
}

std::vector<std::shared_ptr<ProgramTarget>> Program::targets() const
{
    return Store::objectsOfClass<ProgramTarget>(objects("targets"));
}

std::vector<std::shared_ptr<ProgramLog>> Program::logs() const
{
    return Store::objectsOfClass<ProgramLog>(objects("logs"));
}

std::shared_ptr<Playlist> Program::playlist() const
{
    return objectAs<Playlist>("playlist");
}

void Program::addPosesObject(std::shared_ptr<Pose> const& object)
{
    addObject("poses", object);
}

void Program::removePosesObject(std::shared_ptr<Pose> const& object)
{
    removeObject("poses", object);
}

void Program::addLevelsObject(std::shared_ptr<ProgramLevel> const& object)
{
    addObject("levels", object);
}

void Program::removeLevelsObject(std::shared_ptr<ProgramLevel> const& object)
{
    removeObject("levels", object);
}

void Program::addStylesObject(std::shared_ptr<ProgramStyle> const& object)
{
    addObject("styles", object);
}

void Program::removeStylesObject(std::shared_ptr<ProgramStyle> const& object)
{
    removeObject("styles", object);
}

void Program::addTargetsObject(std::shared_ptr<ProgramTarget> const& object)
{
    addObject("targets", object);
}

void Program::removeTargetsObject(std::shared_ptr<ProgramTarget> const& object)
{
    removeObject("targets", object);
}

void Program::addLogsObject(std::shared_ptr<ProgramLog> const& object)
{
    addObject("logs", object);
}

void Program::removeLogsObject(std::shared_ptr<ProgramLog> const& object)
{
    removeObject("logs", object);
}

void Program::setPlaylist(std::shared_ptr<Playlist> const& object)
{
    setObject("playlist", object);
}

namespace {

// A missing identifier is looked up as "0", so the name always has some text to show.
std::string catalogueText(std::optional<int64_t> identifier)
{
    return Foundation::Strings::localized(std::to_string(identifier.value_or(0)), "Localizable_Programs");
}

}

// A program with neither flag set to true shows its stored name, or an empty string if it has
// none. Either flag is enough to switch to the catalogue text.
std::string Program::localizedName() const
{
    if (!isReadonly().value_or(false) && !isQuickReceipt().value_or(false))
        return name().value_or(std::string());
    auto text = catalogueText(identifier());
    // With no bar, find gives npos and substr keeps the whole text; "Morning|Ten calm poses" gives
    // "Morning".
    return text.substr(0, text.find('|'));
}

// Unlike localizedName this does not look at the flags: an identifier is enough to try the
// catalogue.
std::optional<std::string> Program::localizedInfo() const
{
    if (!identifier())
        return std::nullopt;
    auto text = catalogueText(identifier());
    auto bar = text.find('|');
    // A text without the separator is not a catalogue entry (a missing key reads as the key itself).
    if (bar == std::string::npos)
        return std::nullopt;
    auto rest = text.substr(bar + 1);
    // A second bar ends the description, so "A|B|C" gives "B" and "A|B" also gives "B".
    return rest.substr(0, rest.find('|'));
}

// Poses of 30 and 0 seconds, the second with an asana default of 45, give 75.
void Program::reloadDurations()
{
    int64_t total = 0;
    for (auto const& pose : poses()) {
        auto seconds = pose->duration().value_or(0);
        if (seconds > 0) {
            total += seconds;
            continue;
        }
        // Reached for a missing, zero or negative pose duration; a pose whose asana is not found
        // adds nothing.
        if (auto asana = ContentEnvironment::asanaWithIdentifier(pose->asanaIdentifier().value_or(std::string())))
            total += asana->defaultDuration();
    }
    setDuration(total);
}

std::optional<std::string> Program::durationString() const
{
    // The division is done in double because whole-number division would drop the remainder before
    // ceil sees it: 61 seconds gives 2, 60 gives 1.
    auto minutes = static_cast<int64_t>(std::ceil(static_cast<double>(duration().value_or(0)) / 60.0));
    if (minutes <= 0)
        return std::nullopt;
    return Foundation::Formatter::format("%d %@", minutes, Foundation::Strings::localized("MinutesCutted"));
}
