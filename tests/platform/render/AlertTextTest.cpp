// A file name or a folder too long for an alert's line breaks at "/" or between characters, never
// with a hyphen added: "…052312.sq-" / "lite" read as a name that holds a hyphen.

#include <render/Renderer.h>

#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/Label.h>
#include <ui/TestDriver.h>
#include <ui/TextEngine.h>
#include <ui/Window.h>

#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class AlertTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        UI::Application::reset();
    }
    void TearDown() override
    {
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }
    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }
    static std::string joined(std::vector<std::string> const& lines)
    {
        std::string text;
        for (auto const& line : lines)
            text += line;
        return text;
    }
    // Rows of the image inside the rect that hold light text pixels on the alert's dark box, counted
    // as runs of such rows: the lines of text drawn there.
    static int drawnLines(UI::Image const& image, UI::Rect const& rect)
    {
        int lines = 0;
        bool inLine = false;
        for (int y = int(rect.y()); y < int(rect.maxY()); ++y) {
            bool ink = false;
            for (int x = int(rect.x()); x < int(rect.maxX()) && !ink; ++x)
                ink = image.pixel(x, y).red > 0.6;
            lines += ink && !inLine ? 1 : 0;
            inLine = ink;
        }
        return lines;
    }

    UI::TestDriver driver;
};

TEST_F(AlertTextTest, ANameTooLongForItsLineBreaksWithoutAHyphen)
{
    std::string const file = "Programs-damaged-20261218-052312.sqlite";
    std::string const folder = "/home/someone/.local/share/zelvo/Users/3f2a9c1e7b5d4a08c6e1";
    struct Case {
        char const* what;
        std::string message;
        std::string name;
    } const cases[] = {
        { "a file name", "Programs.sqlite is damaged. It is kept aside as " + file + ", and a new one is used.", file },
        { "a folder", "Die Datei ist im Ordner " + folder + " beiseitegelegt.", folder },
        { "an identifier", "Der Benutzerordner 3f2a9c1e7b5d4a08c6e1f0b9d8a7c6e5f4a3b2c1 fehlt.", "3f2a9c1e7b5d4a08c6e1f0b9d8a7c6e5f4a3b2c1" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto alert = std::make_shared<UI::AlertView>("Stored history", c.message, nullptr, "OK");
        alert->show();
        auto& window = UI::Application::shared().window();
        window.layoutIfNeeded();
        auto* label = dynamic_cast<UI::Label*>(driver.findByText(c.message));
        ASSERT_NE(label, nullptr);
        // Every line fits in the label: the same lines as it draws them.
        auto lines = UI::TextEngine::shownLines(label->font(), c.message, label->bounds().width());
        // Nothing was added where a line broke, and the name did break.
        EXPECT_EQ(joined(lines), c.message);
        size_t start = c.message.find(c.name), end = start + c.name.size();
        size_t offset = 0, linesOfName = 0;
        for (auto const& line : lines) {
            linesOfName += offset < end && offset + line.size() > start ? 1 : 0;
            offset += line.size();
        }
        EXPECT_GT(linesOfName, 1u);

        // What the window draws has the lines the text was set out in.
        auto image = Render::renderView(window);
        ASSERT_TRUE(image);
        auto frame = label->convertRect(label->bounds(), &window);
        EXPECT_EQ(drawnLines(*image, frame), int(lines.size()));
        if (c.name == file)
            image->writePNG(screenshotPath("alert-long-file-name.png"));
        alert->dismissWithClickedButtonIndex(0, false);
    }

    // A word of the language too long for its line still breaks with its hyphen.
    std::string const word = "Übungsprogrammverwaltungseinstellungsübersichtsseitenbeschreibung";
    auto lines = UI::TextEngine::shownLines(UI::Font::systemFont(16), word, 260);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines.front().back(), '-');
}

}
