#pragma once

#include <functional>
#include <string>

namespace UI {

// The general pasteboard: text copied for the user to paste elsewhere. In a window it is the
// desktop's clipboard (the window host installs the clipboard's two calls); without one, a headless
// run keeps the text in the process, where its script reads it back. Main thread only.
class Pasteboard {
public:
    static Pasteboard& generalPasteboard();
    // The text last selected, which a middle click pastes on X desktops (their primary selection);
    // in a window the desktop's own, installed as the clipboard's calls are.
    static Pasteboard& primarySelection();

    void setString(std::string text);
    std::string string() const;
    // Copies a web address; the desktop's clipboard takes it as its text.
    void setURL(std::string const& url) { setString(url); }

    // The desktop clipboard's calls; unset, the text stays in the process.
    struct Desktop {
        std::function<void(std::string const&)> setText;
        std::function<std::string()> text;
    };
    void setDesktop(Desktop desktop) { m_desktop = std::move(desktop); }
    // Back to the in-process text (and forgets it).
    void reset();

private:
    Pasteboard() = default;
    std::string m_text;
    Desktop m_desktop;
};

}
