/*
 * Picks the display text out of a message body: a body that has no brace or does not parse to an
 * object stays as it is, while a null "text" gives none.
 */
#include "HXAlertsInfo.h"

#include <foundation/Json.h>
#include <foundation/ServerText.h>

HXAlertsInfo HXAlertsInfo::infoWithText(std::optional<std::string> const& text)
{
    HXAlertsInfo info;
    info.m_text = text;
    if (!text || text->find('{') == std::string::npos)
        return info;
    auto parsed = Foundation::ServerText::parseJson(*text);
    if (parsed && parsed->isDictionary()) {
        auto const& value = parsed->asDictionary().get("text");
        info.m_text = value.isNull() ? std::optional<std::string>() : value.toString();
    }
    return info;
}
