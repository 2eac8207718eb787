/*
 * Links a level to its programs, which are kept under the key "levels", and looks up its title by
 * identifier.
 */
#include "ProgramLevel.h"

#include "Program.h"

#include <foundation/Strings.h>

std::vector<std::shared_ptr<Program>> ProgramLevel::levels() const
{
    return Store::objectsOfClass<Program>(objects("levels"));
}

void ProgramLevel::addLevelsObject(std::shared_ptr<Program> const& object)
{
    addObject("levels", object);
}

void ProgramLevel::removeLevelsObject(std::shared_ptr<Program> const& object)
{
    removeObject("levels", object);
}

std::optional<std::string> ProgramLevel::localizedTitle() const
{
    // Read once and checked before use, as the lookup key needs a number: 3 gives "Level_3".
    auto number = identifier();
    if (!number)
        return std::nullopt;
    return Foundation::Strings::localized("Level_" + std::to_string(*number), "Localizable_Programs");
}
