// A long path in an alert's message wraps at its later slashes where the line is full, never right
// after the slash it begins with.

#include "UITestSupport.h"

#include <ui/AlertView.h>
#include <ui/Label.h>
#include <ui/TextEngine.h>
#include <ui/Window.h>

namespace {

class AlertPathsTest : public ScreenTest { };

TEST_F(AlertPathsTest, ALongPathWrapsAtItsLaterSlashesOnly)
{
    std::string const path = "/home/someone/.local/share/zelvo/Library/Caches/content/photos/backbends";
    struct Case {
        char const* what;
        std::string message;
    };
    Case const cases[] = {
        { "quoted", "Zelvo cannot use its folder “" + path + "” (it could not be locked), so it was not opened." },
        { "German quotes", "Zelvo kann seinen Ordner „" + path + "“ nicht verwenden." },
        { "French quotes", "Le dossier «\u00a0" + path + "\u00a0» ne peut pas être utilisé." },
        { "bare", "The mail is in the folder " + path + ", ready for your mail program to send." },
        { "first on its line", path + " cannot be written to." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto alert = std::make_shared<UI::AlertView>("", c.message, nullptr, "OK");
        alert->show();
        UI::Application::shared().window().layoutIfNeeded();
        auto* label = dynamic_cast<UI::Label*>(driver.findByText(c.message));
        ASSERT_NE(label, nullptr);
        double width = label->bounds().width();
        auto lineOf = [&](size_t offset) {
            return UI::TextEngine::caretRect(label->font(), c.message, width, UI::TextAlignment::Center, offset).y();
        };
        size_t start = c.message.find(path);
        ASSERT_NE(start, std::string::npos);
        // The path's first slash stands on the line of the name after it.
        EXPECT_EQ(lineOf(start), lineOf(start + 1));
        // The path takes more than one line, each broken after one of its later slashes.
        int breaks = 0;
        for (size_t at = start + 1; at < start + path.size(); ++at) {
            if (lineOf(at) == lineOf(at - 1))
                continue;
            ++breaks;
            EXPECT_EQ(c.message[at - 1], '/') << "broken before \"" << c.message.substr(at, 12) << "\"";
        }
        EXPECT_GT(breaks, 0);
        if (std::string(c.what) == "quoted")
            driver.savePNG(screenshotPath("alert-long-path.png"));
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

}
