#include "NameLimits.h"

#include <foundation/ServerText.h>

std::string NameLimits::bounded(std::string_view name)
{
    return Foundation::ServerText::bounded(name, MaximumLength);
}

std::string NameLimits::boundedDescription(std::string_view description)
{
    return Foundation::ServerText::bounded(description, MaximumDescriptionLength);
}

std::string NameLimits::cleanedName(std::string_view name)
{
    return Foundation::ServerText::bounded(Foundation::ServerText::cleanLine(name), MaximumLength);
}

std::string NameLimits::cleanedTitle(std::string_view title)
{
    return Foundation::ServerText::bounded(Foundation::ServerText::cleanLine(title), MaximumTitleLength);
}
