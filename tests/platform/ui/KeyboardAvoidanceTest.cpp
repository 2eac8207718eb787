// Scrolling a row clear of the keyboard: where the tablet's drawn keyboard covers some of the screen
// the row goes where the screen asks; where the keyboard covers nothing (none up, a physical one, a
// drawn one below the screen) a row in full sight stays and one partly out of sight moves only as
// far as it must, within what the clipping views around the table let show.
#include "UITestSupport.h"

#include <ui/KeyboardAvoidance.h>
#include <ui/TableView.h>
#include <ui/TextField.h>

#include <string>

namespace {

class Rows final : public UI::TableViewDataSource {
public:
    int numberOfRowsInSection(UI::TableView&, int) override { return 20; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "Row");
        cell->textLabel().setText(std::to_string(path.row));
        return cell;
    }
};

class KeyboardAvoidanceTest : public ScreenTest {
protected:
    void TearDown() override
    {
        if (table)
            table->setDataSource(nullptr);
        ScreenTest::TearDown();
    }
    // A screen (panel) at the window's top or foot holding a table of 44-point rows, 220 high.
    void place(double panelY, double panelHeight)
    {
        panel = std::make_shared<UI::View>(UI::Rect { 100, panelY, 400, panelHeight });
        panel->setClipsToBounds(true);
        table = std::make_shared<UI::TableView>(UI::Rect { 0, 0, 400, 220 });
        table->setDataSource(&rows);
        table->setRowHeight(44);
        panel->addSubview(table);
        root->addSubview(panel);
        root->layoutIfNeeded();
    }

    Rows rows;
    std::shared_ptr<UI::View> panel;
    std::shared_ptr<UI::TableView> table;
};

TEST_F(KeyboardAvoidanceTest, ARowMovesOnlyWhereTheKeyboardCoversTheScreenOrTheRowIsOutOfSight)
{
    enum class Keyboard { None, Physical, Drawn };
    struct Case {
        char const* what;
        Keyboard keyboard;
        double panelY, panelHeight;
        double offset;
        int row;
        double expected;
    };
    // The drawn keyboard covers the window's foot (from 416 in landscape); a panel at 400 meets it.
    Case const cases[] = {
        { "none up, row in sight", Keyboard::None, 400, 300, 0, 2, 0 },
        { "physical, row in sight", Keyboard::Physical, 400, 300, 0, 2, 0 },
        { "physical, row in sight lower down", Keyboard::Physical, 400, 300, 100, 4, 100 },
        { "physical, row wholly below", Keyboard::Physical, 400, 300, 0, 5, 44 },
        { "physical, row partly below", Keyboard::Physical, 400, 300, 20, 5, 44 },
        { "physical, row partly above", Keyboard::Physical, 400, 300, 30, 0, 0 },
        { "physical, last row", Keyboard::Physical, 400, 300, 0, 19, 880 - 220 },
        { "physical, row cut by the panel's clipping", Keyboard::Physical, 400, 150, 0, 3, 176 - 150 },
        { "drawn over the screen, row in sight goes to the middle", Keyboard::Drawn, 400, 300, 100, 4, 198 - 110 },
        { "drawn over the screen, row below goes to the middle", Keyboard::Drawn, 400, 300, 0, 6, 286 - 110 },
        { "drawn below the screen, row in sight", Keyboard::Drawn, 0, 300, 100, 4, 100 },
        { "drawn below the screen, row partly below", Keyboard::Drawn, 0, 300, 20, 5, 44 },
    };
    auto& app = UI::Application::shared();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        if (panel)
            panel->removeFromSuperview();
        place(c.panelY, c.panelHeight);
        table->setContentOffset({ 0, c.offset });
        app.setPhysicalKeyboard(c.keyboard == Keyboard::Physical);
        UI::Rect keyboard = c.keyboard == Keyboard::None ? UI::Rect {} : app.keyboardFrame();
        bool moved = UI::KeyboardAvoidance::scrollRowClearOfKeyboard(*table, { 0, c.row }, UI::TableView::ScrollPosition::Middle, false,
            keyboard, *panel);
        EXPECT_EQ(table->contentOffset().y, c.expected);
        EXPECT_EQ(moved, c.expected != c.offset);
        EXPECT_EQ(UI::KeyboardAvoidance::coveredPart(*panel, keyboard).isEmpty(), c.keyboard != Keyboard::Drawn || c.panelY == 0);
    }
}

// A screen asks for the keyboard's frame as typing begins, before the keyboard is up: the frame it
// will cover is known by then, and nothing is covered while no field has the focus.
TEST_F(KeyboardAvoidanceTest, TheKeyboardCoversFromTheStartOfTyping)
{
    auto field = std::make_shared<UI::TextField>(UI::Rect { 10, 10, 200, 31 });
    root->addSubview(field);
    auto& app = UI::Application::shared();
    for (bool physical : { false, true }) {
        SCOPED_TRACE(physical ? "physical keyboard" : "drawn keyboard");
        app.setPhysicalKeyboard(physical);
        EXPECT_TRUE(UI::KeyboardAvoidance::currentFrame().isEmpty());
        UI::Rect seenAtTheStart;
        struct Watcher final : UI::TextFieldDelegate {
            UI::Rect* seen;
            void textFieldDidBeginEditing(UI::TextField&) override { *seen = UI::KeyboardAvoidance::currentFrame(); }
        } watcher;
        watcher.seen = &seenAtTheStart;
        field->setDelegate(&watcher);
        ASSERT_TRUE(driver.tap(field.get()));
        EXPECT_EQ(seenAtTheStart, app.keyboardFrame());
        EXPECT_EQ(seenAtTheStart.isEmpty(), physical);
        app.makeFirstResponder(nullptr);
        field->setDelegate(nullptr);
        driver.wait(1);
        EXPECT_TRUE(UI::KeyboardAvoidance::currentFrame().isEmpty());
    }
}

}
