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
