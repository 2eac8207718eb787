/*
 * Holds a text and its author as plain values outside the stores. Strings are taken by value and
 * moved in, so a caller's named string stays unchanged.
 */
#pragma once

#include <string>

// One quote of the day of the training calendar.
class CalendarQuote {
public:
    CalendarQuote() = default;
    CalendarQuote(std::string text, std::string author)
        : m_text(std::move(text))
        , m_author(std::move(author))
    {
    }

    std::string const& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }
    std::string const& author() const { return m_author; }
    void setAuthor(std::string author) { m_author = std::move(author); }

private:
    std::string m_text;
    std::string m_author;
};
