/*
 * Links a style to its programs under the key "programs" and looks up its title by identifier.
 */
#include "ProgramStyle.h"

#include "Program.h"

#include <foundation/Strings.h>

std::vector<std::shared_ptr<Program>> ProgramStyle::programs() const
{
    return Store::objectsOfClass<Program>(objects("programs"));
}

void ProgramStyle::addProgramsObject(std::shared_ptr<Program> const& object)
{
    addObject("programs", object);
}

void ProgramStyle::removeProgramsObject(std::shared_ptr<Program> const& object)
{
    removeObject("programs", object);
}

std::optional<std::string> ProgramStyle::localizedTitle() const
{
    // Read once and checked before use, as the lookup key needs a number: 2 gives "Style_2".
    auto number = identifier();
    if (!number)
        return std::nullopt;
    return Foundation::Strings::localized("Style_" + std::to_string(*number), "Localizable_Programs");
}
