/*
 * Two pasteboards, each made at first use, prefer the desktop's installed calls and otherwise
 * answer from their own string.
 */
#include "Pasteboard.h"

namespace UI {

Pasteboard& Pasteboard::generalPasteboard()
{
    static Pasteboard s_pasteboard;
    return s_pasteboard;
}

Pasteboard& Pasteboard::primarySelection()
{
    static Pasteboard s_selection;
    return s_selection;
}

void Pasteboard::setString(std::string text)
{
    if (m_desktop.setText)
        m_desktop.setText(text);
    // Moved last, because the desktop's call above still needs it.
    m_text = std::move(text);
}

std::string Pasteboard::string() const
{
    if (m_desktop.text)
        return m_desktop.text();
    return m_text;
}

void Pasteboard::reset()
{
    m_desktop = {};
    m_text.clear();
}

}
