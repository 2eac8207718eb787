#include "NameLimits.h"

#include <foundation/ServerText.h>
#include <ui/TextField.h>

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
    // Direction marks and their kind show nothing in a name, which is laid out on its own: they
    // would only take its room unseen (300 right-to-left marks before "Bob" left 100 marks).
    auto cleaned = Foundation::ServerText::cleanLine(Foundation::ServerText::withoutInvisibleFormatCharacters(name));
    return Foundation::ServerText::bounded(cleaned, MaximumLength);
}

std::string NameLimits::cleanedTitle(std::string_view title)
{
    return Foundation::ServerText::bounded(Foundation::ServerText::cleanLine(title), MaximumTitleLength);
}

bool NameLimits::isBlankName(std::optional<std::string> const& name)
{
    return !name || isBlankName(std::string_view(*name));
}

bool NameLimits::isBlankName(std::string_view name)
{
    return Foundation::ServerText::showsNothing(cleanedName(name));
}

std::string NameLimits::typedName(std::string_view text)
{
    auto name = cleanedName(text);
    // U+200C and U+200D, the zero-width non-joiner and joiner.
    for (std::string_view joiner : { "\u200C", "\u200D" }) {
        if (text.ends_with(joiner) && !name.ends_with(joiner) && Foundation::ServerText::bounded(name, MaximumLength - 1) == name)
            return name + std::string(joiner);
    }
    return name;
}

void NameLimits::makeNameField(UI::TextField& field, bool isName)
{
    field.setMaximumLength(isName ? MaximumLength : 0);
    field.setTextFilter(isName ? UI::TextField::TextFilter(&NameLimits::typedName) : nullptr);
}
