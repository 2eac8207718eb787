/*
 * Links a target to its programs, which are kept under the key "targets", and looks up its title
 * by identifier.
 */
#include "ProgramTarget.h"

#include "Program.h"

#include <foundation/Strings.h>

std::vector<std::shared_ptr<Program>> ProgramTarget::targets() const
{
    return Store::objectsOfClass<Program>(objects("targets"));
}

void ProgramTarget::addTargetsObject(std::shared_ptr<Program> const& object)
{
    addObject("targets", object);
}

void ProgramTarget::removeTargetsObject(std::shared_ptr<Program> const& object)
{
    removeObject("targets", object);
}

std::optional<std::string> ProgramTarget::localizedTitle() const
{
    // Read once and checked before use, as the lookup key needs a number: 4 gives "Target_4".
    auto number = identifier();
    if (!number)
        return std::nullopt;
    return Foundation::Strings::localized("Target_" + std::to_string(*number), "Localizable_Programs");
}
