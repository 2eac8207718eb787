// The desktop's clipboard and primary selection in the application's window, on an X server of the
// test's own: another program's copy (xclip) pasted with Ctrl+V into a name field, a number field
// refusing a pasted "4a1" whole, a copy read back by another program, the middle button pasting
// the primary selection where it is pressed, and Ctrl+Z taking a paste back.

#include <Options.h>
#include <OptionsManager.h>
#include <controls/HXEditableValueTableViewCell.h>
#include <users/ProfileController_iPhone.h>

#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/TableView.h>
#include <ui/Window.h>

#include "DesktopWindowFixture.h"

#include <support/ShownWindow.h>
#include <support/Xdotool.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class TextEditingWindowTest : public DesktopWindowTest {
protected:
    void SetUp() override
    {
        if (!TestSupport::hasXclip())
            GTEST_SKIP() << "no xclip";
        DesktopWindowTest::SetUp();
    }
    ProfileController_iPhone* openProfileEditor()
    {
        if (!driver.tap(main->moreButton().get()) || !until([&] { return menuNavigation() != nullptr; }))
            return nullptr;
        if (!driver.tapText(Foundation::Strings::localized("MoreRowProfile")))
            return nullptr;
        ProfileController_iPhone* editor = nullptr;
        until([&] {
            editor = menuNavigation() ? dynamic_cast<ProfileController_iPhone*>(menuNavigation()->topViewController()) : nullptr;
            return editor != nullptr;
        });
        return editor;
    }
    UI::TextField* field(ProfileController_iPhone& editor, UI::IndexPath path)
    {
        auto& table = *editor.tableView();
        table.scrollToRowAtIndexPath(path, UI::TableView::ScrollPosition::Middle, false);
        UI::Application::shared().window().layoutIfNeeded();
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath(path));
        return cell ? &cell->valueTextField() : nullptr;
    }
    bool select(std::string const& selection, std::string const& text) { return TestSupport::setSelection(selection, text, turn()); }
    // The mouse moved over the caret's place before the byte offset of the field's text, where the
    // window shows it, and the button clicked there (xdotool's click arguments).
    bool clickAt(UI::TextField& field, size_t offset, std::vector<std::string> clicks, std::function<bool()> const& condition)
    {
        auto window = TestSupport::xWindowOf(*host);
        if (!window.id)
            return false;
        auto caret = field.caretRectAt(offset);
        auto at = field.convertPoint({ caret.x() + 1, caret.midY() }, nullptr);
        auto drawing = host->drawingRect();
        double scale = drawing.width() / UI::Application::shared().screenSize().width;
        std::vector<std::string> args { "mousemove", "--window", std::to_string(window.id), std::to_string(int(drawing.x() + at.x * scale + 0.5)),
            std::to_string(int(drawing.y() + at.y * scale + 0.5)) };
        args.insert(args.end(), clicks.begin(), clicks.end());
        return keys(std::move(args), condition);
    }
};

TEST_F(TextEditingWindowTest, CtrlVPastesTheClipboardThroughEachFieldsRules)
{
    auto* editor = openProfileEditor();
    ASSERT_NE(editor, nullptr);

    // The name: everything selected, then another program's copy pasted over it, cleaned.
    auto* name = field(*editor, { 0, 0 });
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(driver.tap(name));
    ASSERT_TRUE(name->isEditing());
    ASSERT_TRUE(select("clipboard", "\u200F\u200F\u200FZo\u00EB\tWindow"));
    ASSERT_TRUE(keys({ "key", "--delay", "40", "ctrl+a", "ctrl+v" }, [&] { return name->text() == "Zo\u00EB Window"; })) << name->text();
    // Shift+Insert pastes as well, at the caret.
    ASSERT_TRUE(select("clipboard", " Smith"));
    ASSERT_TRUE(keys({ "key", "shift+Insert" }, [&] { return name->text() == "Zo\u00EB Window Smith"; })) << name->text();
    // A copy goes to the desktop's clipboard, where another program reads it.
    ASSERT_TRUE(keys({ "key", "--delay", "40", "ctrl+shift+Left", "ctrl+c" }, [&] { return name->selectedText() == "Smith"; }));
    auto file = (home / "clipboard.txt").string();
    EXPECT_EQ(TestSupport::readSelection("clipboard", file, turn()), "Smith");
    EXPECT_EQ(TestSupport::readSelection("primary", file, turn()), "Smith") << "a selection is the primary selection";
    ASSERT_TRUE(keys({ "key", "--delay", "40", "ctrl+x", "BackSpace" }, [&] { return name->text() == "Zo\u00EB Window"; })) << name->text();

    // The age refuses "4a1" whole; a paste of digits after it shows that the first was handled.
    auto* age = field(*editor, { 1, 1 });
    ASSERT_NE(age, nullptr);
    ASSERT_TRUE(driver.tap(age));
    ASSERT_TRUE(age->isEditing());
    std::string before = age->text();
    ASSERT_TRUE(keys({ "key", "--delay", "40", "ctrl+a", "BackSpace" }, [&] { return age->text().empty(); })) << before;
    ASSERT_TRUE(select("clipboard", "4a1"));
    ASSERT_TRUE(keys({ "key", "ctrl+v" }, [] { return true; }));
    ASSERT_TRUE(select("clipboard", "41"));
    ASSERT_TRUE(keys({ "key", "ctrl+v" }, [&] { return !age->text().empty(); }));
    EXPECT_EQ(age->text(), "41") << "\"4a1\" was refused whole";
    screenshot("paste-profile-editor.png");

    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("SaveButtonTitle")));
    ASSERT_TRUE(until([&] { return menuNavigation() && menuNavigation()->topViewController() != editor; }));
    auto profile = OptionsManager::manager().profile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name().value_or(""), "Zo\u00EB Window");
    EXPECT_EQ(profile->age().value_or(""), "41");
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
}

TEST_F(TextEditingWindowTest, TheMiddleButtonPastesThePrimarySelectionWhereItIsPressed)
{
    auto* editor = openProfileEditor();
    ASSERT_NE(editor, nullptr);
    auto* name = field(*editor, { 0, 0 });
    ASSERT_NE(name, nullptr);
    ASSERT_FALSE(name->isEditing());
    std::string const held = name->text();
    ASSERT_EQ(held, "Window user");
    ASSERT_TRUE(select("primary", "Main "));
    // Pressed just after "Window ", in the field that is not being edited: it takes the focus and
    // the text there.
    ASSERT_TRUE(clickAt(*name, std::string("Window ").size(), { "click", "2" }, [&] { return name->text() != held; }));
    EXPECT_TRUE(name->isEditing());
    EXPECT_EQ(name->text(), "Window Main user");
    // A double click takes a word, which becomes the primary selection another program reads.
    ASSERT_TRUE(clickAt(*name, std::string("Window Ma").size(), { "click", "--repeat", "2", "--delay", "80", "1" },
        [&] { return name->selectedText() == "Main"; }))
        << name->selectedText();
    EXPECT_EQ(TestSupport::readSelection("primary", (home / "primary.txt").string(), turn()), "Main");
    screenshot("middle-click-profile-editor.png");
}

// Ctrl+Z takes a paste back whole, with the selection it replaced; Ctrl+Shift+Z and Ctrl+Y make it
// again; a number field's refused key is no step.
TEST_F(TextEditingWindowTest, CtrlZUndoesAPasteAndCtrlShiftZRedoesIt)
{
    auto* editor = openProfileEditor();
    ASSERT_NE(editor, nullptr);
    auto* name = field(*editor, { 0, 0 });
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(driver.tap(name));
    std::string const held = name->text();
    ASSERT_TRUE(select("clipboard", "Zo\u00EB Window"));
    ASSERT_TRUE(keys({ "key", "--delay", "40", "ctrl+a", "ctrl+v" }, [&] { return name->text() == "Zo\u00EB Window"; })) << name->text();
    ASSERT_TRUE(keys({ "key", "ctrl+z" }, [&] { return name->text() == held; })) << name->text();
    EXPECT_EQ(name->selectedText(), held) << "the text the paste replaced selected again";
    ASSERT_TRUE(keys({ "key", "ctrl+shift+z" }, [&] { return name->text() == "Zo\u00EB Window"; })) << name->text();
    ASSERT_TRUE(keys({ "key", "ctrl+z" }, [&] { return name->text() == held; })) << name->text();
    ASSERT_TRUE(keys({ "key", "ctrl+y" }, [&] { return name->text() == "Zo\u00EB Window"; })) << name->text();

    auto* age = field(*editor, { 1, 1 });
    ASSERT_NE(age, nullptr);
    ASSERT_TRUE(driver.tap(age));
    ASSERT_TRUE(keys({ "key", "--delay", "40", "ctrl+a", "BackSpace" }, [&] { return age->text().empty(); }));
    ASSERT_TRUE(keys({ "type", "--delay", "40", "4a1" }, [&] { return age->text() == "41"; })) << age->text();
    ASSERT_TRUE(keys({ "key", "ctrl+z" }, [&] { return age->text() != "41"; }));
    EXPECT_EQ(age->text(), "") << "the keys typed one step, the refused one none";
    ASSERT_TRUE(keys({ "key", "ctrl+shift+z" }, [&] { return age->text() == "41"; })) << age->text();
}

}
