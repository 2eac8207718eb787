#pragma once

#include <optional>
#include <string>

// The text to show for a message body, which may be plain text or a JSON object with a "text".
class HXAlertsInfo {
public:
    static HXAlertsInfo infoWithText(std::optional<std::string> const& text);
    std::optional<std::string> const& text() const { return m_text; }
    void setText(std::optional<std::string> text) { m_text = std::move(text); }

private:
    std::optional<std::string> m_text;
};
