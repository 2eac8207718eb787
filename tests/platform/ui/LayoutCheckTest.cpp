// The layout check of the screen shown and the driver's reach: texts cut, controls out of reach or
// lying on one another, texts under what is drawn over them, scrolling to a view, and picture
// buttons tapped by their names.

#include "UITestSupport.h"

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/LayoutCheck.h>
#include <ui/Painter.h>
#include <ui/ScrollView.h>
#include <ui/SegmentedControl.h>
#include <ui/TableView.h>
#include <ui/TableViewCell.h>
#include <ui/TextField.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts small arrangements of views on the test screen, runs the layout check through the driver,
// and compares the number and wording of the faults reported. The tests make views with the button
// and label helpers, attach them with add, and read the outcome through faults, which asks the
// driver afresh on each call. The counts take in whatever is on the screen at that moment, so
// views from an earlier step have to be removed, hidden or moved before the next one is judged.
// The last test swaps in a controller of its own and tries the driver's scrolling and tapping
// instead.
class LayoutCheckTest : public ScreenTest {
protected:
    // Hands back the view it was given, with its own type kept, so a test can create, attach and
    // name a view in one statement. Without a parent the view goes on the screen's root.
    template<typename T>
    std::shared_ptr<T> add(std::shared_ptr<T> view, UI::View* parent = nullptr)
    {
        (parent ? parent : root)->addSubview(view);
        return view;
    }

    static std::shared_ptr<UI::Button> button(std::string const& title, UI::Rect frame)
    {
        auto b = UI::Button::buttonWithType(UI::Button::Type::Custom);
        b->setFrame(frame);
        b->setTitle(title);
        // The tests count faults exactly, so a title should not add one of its own: the small font
        // suits narrow frames such as the 36 points of "Inner".
        b->titleLabel().setFont(UI::Font::systemFont(12));
        return b;
    }

    // The label is not attached to anything yet, so a table of cases can hold many of them while
    // the screen shows one at a time. A line count of 0 sets no limit on the lines.
    static std::shared_ptr<UI::Label> label(std::string const& text, UI::Rect frame, int lines = 1)
    {
        auto l = std::make_shared<UI::Label>(frame);
        l->setText(text);
        l->setFont(UI::Font::systemFont(17));
        l->setNumberOfLines(lines);
        return l;
    }

    // Keeps only the descriptions, which begin with the kind of fault and a colon, such as "cut: "
    // or "overlap: ". The tests match on that beginning.
    std::vector<std::string> faults() const
    {
        std::vector<std::string> out;
        for (auto const& fault : driver.layoutFaults())
            out.push_back(fault.description);
        return out;
    }

};

TEST_F(LayoutCheckTest, TextsCutUnlessTheyMayBe)
{
    struct Case {
        char const* what;
        std::shared_ptr<UI::Label> label;
        // The kind of flaw found, if any.
        char const* fault;
    };
    auto allowed = label("A long name cut on purpose", { 10, 10, 60, 20 });
    allowed->setTextCutAllowed(true);
    auto shrinking = label("Intermediate", { 10, 10, 90, 20 });
    // The three shrinking labels differ in width and smallest font. At 90 points wide with a floor
    // of 8 the text fits; at 60 with a floor of 6 it fits but comes out as "small"; at 40 with a
    // floor of 12 it is still cut.
    shrinking->setAdjustsFontSizeToFitWidth(true);
    shrinking->setMinimumFontSize(8);
    auto unreadable = label("Fortgeschritten", { 10, 10, 60, 20 });
    unreadable->setAdjustsFontSizeToFitWidth(true);
    unreadable->setMinimumFontSize(6);
    auto tooSmall = label("Intermediate", { 10, 10, 40, 20 });
    tooSmall->setAdjustsFontSizeToFitWidth(true);
    tooSmall->setMinimumFontSize(12);
    std::string three = "one two three four five six seven eight nine ten eleven twelve";
    // The same twelve words serve three cases: a 400 by 60 label has room for them, a 120 by 24
    // one lacks the height, and a 120 by 200 one has the height but is limited to two lines.
    Case const cases[] = {
        { "fits on its line", label("Next", { 10, 10, 100, 24 }), nullptr },
        { "wider than its label", label("Previous", { 10, 10, 30, 24 }), "cut" },
        { "a line taller than its label", label("Tall", { 10, 10, 100, 8 }), "cut" },
        { "cut where it may be", allowed, nullptr },
        { "shrinks to fit", shrinking, nullptr },
        { "shrinks to fit, below a readable size", unreadable, "small" },
        { "shrinks, but not enough", tooSmall, "cut" },
        { "wraps within its lines", label(three, { 10, 10, 400, 60 }, 0), nullptr },
        { "more lines than its height holds", label(three, { 10, 10, 120, 24 }, 0), "cut" },
        { "more lines than it may show", label(three, { 10, 10, 120, 200 }, 2), "cut" },
        { "reaching past the window's edge", label("Edge of the screen", { 1000, 10, 200, 24 }), "cut" },
        { "characters no installed font has", label("Om \xf3\xb0\x80\x80 Shanti", { 10, 10, 300, 24 }), "glyphs" },
    };
    for (auto const& c : cases) {
        add(c.label);
        auto found = faults();
        EXPECT_EQ(found.size(), c.fault ? 1u : 0u) << c.what << ": " << ::testing::PrintToString(found);
        // EXPECT_EQ does not stop the test on a wrong count, so the list is checked for being
        // empty before its first entry is read.
        if (c.fault && !found.empty()) {
            EXPECT_EQ(found[0].rfind(std::string(c.fault) + ": Label \"" + c.label->text() + "\"", 0), 0u) << found[0];
        }
        // The labels share nearly the same place, so one left behind would lie under the next and
        // add its own faults to the count.
        c.label->removeFromSuperview();
    }

    auto segments = add(std::make_shared<UI::SegmentedControl>(std::vector<std::string> { "All", "Intermediate" }));
    segments->setFrame({ 10, 100, 300, 30 });
    EXPECT_TRUE(faults().empty()) << ::testing::PrintToString(faults());
    // Squeezes only segment 1, "Intermediate", to 40 points. One fault is expected, so "All" must
    // still pass.
    segments->setWidth(40, 1);
    EXPECT_EQ(faults().size(), 1u);
}

TEST_F(LayoutCheckTest, ControlsOutOfReach)
{
    // Scrolling brings what lies in a scroll view's content into reach; what lies beyond the window or
    // a view that clips it does not come into reach by any scrolling.
    auto scroll = add(std::make_shared<UI::ScrollView>(UI::Rect { 0, 0, 300, 200 }));
    scroll->setContentSize({ 300, 1000 });
    // Ends at 940 within content 1000 high, so it counts as reachable although the scroll view
    // shows only 200 points at a time.
    add(button("Deep", { 10, 900, 100, 40 }), scroll.get());
    EXPECT_TRUE(faults().empty());

    // Ends at 990 + 40 = 1030, 30 points past the content's end, where scrolling stops.
    auto beyondContent = add(button("Below", { 10, 990, 100, 40 }), scroll.get());
    auto beyondWindow = add(button("Right", { root->bounds().width() - 50, 300, 100, 40 }));
    auto box = add(std::make_shared<UI::View>(UI::Rect { 400, 300, 100, 100 }));
    box->setClipsToBounds(true);
    // Spans 50 to 150 in a box 100 wide that clips, so its right half can't be seen. The box is no
    // scroll view, so nothing can bring that half into sight.
    auto clipped = add(button("Clipped", { 50, 50, 100, 40 }), box.get());
    auto found = faults();
    ASSERT_EQ(found.size(), 3u) << ::testing::PrintToString(found);
    // With the total fixed at three, one match for each title means each button is reported once
    // and nothing else is. Finding the text at position 0 makes this a test of how the description
    // begins.
    for (auto const& title : { "Below", "Right", "Clipped" })
        EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](auto const& f) { return f.rfind(std::string("outside: Button \"") + title, 0) == 0; }), 1) << title;

    // A picture that takes no touches is decoration, and what is hidden is not there.
    beyondWindow->setTitle("");
    // Both steps matter here: the title is emptied and touches are turned off, so the button is
    // neither a text nor a control while it still hangs over the window's edge.
    beyondWindow->setUserInteractionEnabled(false);
    clipped->setHidden(true);
    beyondContent->removeFromSuperview();
    EXPECT_TRUE(faults().empty());
}

TEST_F(LayoutCheckTest, ControlsLyingOnOneAnother)
{
    auto finish = add(button("Finish", { 100, 100, 120, 40 }));
    // "Finish" runs from 100 to 220 and "Next" starts at 215, so they share a strip 5 points wide.
    auto next = add(button("Next", { 215, 100, 74, 40 }));
    auto found = faults();
    ASSERT_EQ(found.size(), 1u);
    // The fault gives places in the window, where the root lies 20 points down: y 100 becomes 120.
    EXPECT_EQ(found[0], "overlap: Button \"Finish\" at {100, 120, 120, 40} and Button \"Next\" at {215, 120, 74, 40}");
    // The tree gives the view's own frame instead, so y stays 100 here. The mark stands on "Next"
    // and names the button it overlaps.
    EXPECT_NE(driver.dump().find("Button {215, 100, 74, 40} \"Next\"  !overlaps Button \"Finish\""), std::string::npos) << driver.dump();

    // Touching edges, a badge that takes no touches, a control inside another: none of them.
    next->setFrame({ 220, 100, 74, 40 });
    // Lies across the corners of both buttons, so only its refusal of touches keeps it out of the
    // faults.
    auto badge = add(button("3", { 200, 90, 26, 26 }));
    badge->setUserInteractionEnabled(false);
    add(button("Inner", { 2, 5, 36, 30 }), finish.get());
    EXPECT_TRUE(faults().empty());

    // A picture tile known by its name counts as a control.
    auto tile = add(std::make_shared<UI::ImageView>(UI::Rect { 160, 120, 50, 60 }));
    // The tile covers y 120 to 180 and "Finish" ends at 140, so they share 20 points. Its x range,
    // 160 to 210, stays clear of "Inner" and "Next", which leaves a single fault.
    tile->setUserInteractionEnabled(true);
    tile->setAccessibilityLabel("Video");
    found = faults();
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_NE(found[0].find("and ImageView \"Video\""), std::string::npos);
}

TEST_F(LayoutCheckTest, TextsUnderWhatLiesOverThem)
{
    // A red badge, as the help topics draw it at the end of a title row.
    auto badgeImage = UI::Painter::renderImage({ 29, 21 }, 1, [](UI::Painter& p) { p.fillRoundedRect({ 0, 0, 29, 21 }, 10, UI::Color::rgb255(200, 20, 30)); });
    // A shadow: clear but for its bottom band.
    auto shadowImage = UI::Painter::renderImage({ 300, 60 }, 1, [](UI::Painter& p) { p.fillRect({ 0, 50, 300, 10 }, UI::Color::white(0.3)); });
    auto picture = [](UI::ImageRef image, UI::Rect frame) {
        auto view = std::make_shared<UI::ImageView>(image);
        view->setFrame(frame);
        return view;
    };
    auto box = [](UI::Rect frame, UI::Color colour) {
        auto view = std::make_shared<UI::View>(frame);
        view->setBackgroundColor(colour);
        return view;
    };
    // The label is 271 wide whatever its text, so the badge at x 240 to 269 is always inside its
    // frame. Long and short titles thus show that the check goes by where the text runs and not by
    // the frame.
    auto title = [&](std::string const& text) {
        auto l = label(text, { 10, 20, 271, 44 });
        l->setFont(UI::Font::boldSystemFont(16));
        l->setBackgroundColor(UI::Color::clear());
        return l;
    };
    auto field = std::make_shared<UI::TextField>(UI::Rect { 10, 20, 271, 44 });
    field->setFont(UI::Font::systemFont(17));
    field->setText("Contenu et téléchargements");
    auto wrapping = title("Calendrier");
    wrapping->setNumberOfLines(0);
    auto nearlyClear = box({ 200, 20, 80, 44 }, UI::Color::black());
    nearlyClear->setAlpha(0.2);
    struct Case {
        char const* what;
        std::shared_ptr<UI::View> text;
        std::shared_ptr<UI::View> over;
        bool below { false };   // added before the text, so drawn under it
        bool overlay { false }; // on a layer of its own above the screen
        bool covered;
    };
    // The shadow's opaque band starts 50 points down the picture. Placed at y 10 it covers 60 to
    // 70, touching only the foot of a label that spans 20 to 64; placed at -10 it covers 40 to 50,
    // across the label's middle.
    Case const cases[] = {
        { "a badge over the end of the title", title("Contenu et téléchargements"), picture(badgeImage, { 240, 32, 29, 21 }), false, false, true },
        { "a badge beside a short title", title("Calendrier"), picture(badgeImage, { 240, 32, 29, 21 }), false, false, false },
        { "a badge beside a short title of several lines", wrapping, picture(badgeImage, { 240, 32, 29, 21 }), false, false, false },
        { "a badge drawn under the title", title("Contenu et téléchargements"), picture(badgeImage, { 240, 32, 29, 21 }), true, false, false },
        { "the clear part of a picture", title("Contenu et téléchargements"), picture(shadowImage, { 0, 10, 300, 60 }), false, false, false },
        { "the opaque part of a picture", title("Contenu et téléchargements"), picture(shadowImage, { 0, -10, 300, 60 }), false, false, true },
        { "a coloured box", title("Contenu et téléchargements"), box({ 200, 20, 80, 44 }, UI::Color::white()), false, false, true },
        { "a box of no colour of its own", title("Contenu et téléchargements"), box({ 200, 20, 80, 44 }, UI::Color::clear()), false, false, false },
        { "a box nearly clear", title("Contenu et téléchargements"), nearlyClear, false, false, false },
        { "another text across it", title("Contenu et téléchargements"), title("Téléchargements"), false, false, true },
        { "a text field's text under a badge", field, picture(badgeImage, { 240, 32, 29, 21 }), false, false, true },
        { "an overlay above the whole screen", title("Contenu et téléchargements"), box({ 0, 0, 400, 400 }, UI::Color::white()), false, true, false },
    };
    for (auto const& c : cases) {
        // Later siblings are drawn over earlier ones, so adding the cover before or after the text
        // decides which lies on top.
        if (c.below)
            add(c.over);
        add(c.text);
        // Goes on the window beside the root instead of inside it, which is what sets an overlay
        // apart from a cover within the screen.
        if (c.overlay)
            UI::Application::shared().window().addSubview(c.over);
        else if (!c.below)
            add(c.over);
        auto found = faults();
        if (c.covered) {
            ASSERT_EQ(found.size(), 1u) << c.what << ": " << ::testing::PrintToString(found);
            // Only the beginning is compared, up to "lies under ", so one check serves pictures,
            // boxes and labels as covers. The y of 40 is the text's 20 plus the root's 20.
            EXPECT_EQ(found[0].rfind("covered: " + c.text->className() + " \"" + c.text->displayText() + "\" at {10, 40, 271, 44} lies under ", 0), 0u)
                << c.what << ": " << found[0];
        } else {
            EXPECT_TRUE(found.empty()) << c.what << ": " << ::testing::PrintToString(found);
        }
        c.text->removeFromSuperview();
        c.over->removeFromSuperview();
    }
    // A list that runs on behind a bar at its foot: its last row lies under the bar until the list may
    // scroll it clear.
    auto list = add(std::make_shared<UI::ScrollView>(UI::Rect { 0, 100, 300, 200 }));
    list->setContentSize({ 300, 400 });
    auto last = add(label("Last row", { 10, 370, 200, 30 }), list.get());
    last->setBackgroundColor(UI::Color::clear());
    auto bar = add(box({ 0, 280, 300, 20 }, UI::Color::white()));
    // 200 is as far as 400 points of content scroll in a view 200 high. The last row then lies at
    // 270 to 300 on the root, and the bar covers it from 280 down.
    list->setContentOffset({ 0, 200 });
    auto found = faults();
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0].rfind("covered: Label \"Last row\"", 0), 0u) << found[0];
    // The bottom inset lets the list scroll on to 220, where the row would end at 280, just above
    // the bar. The test doesn't scroll there: being able to is enough to clear the fault.
    list->setContentInset({ 0, 0, 20, 0 });
    EXPECT_TRUE(faults().empty()) << ::testing::PrintToString(faults());
    list->removeFromSuperview();
    bar->removeFromSuperview();

    // The help title's row as it was: the check fails the screen and the tree marks the title.
    add(title("Contenu et téléchargements"));
    add(picture(badgeImage, { 240, 32, 29, 21 }));
    EXPECT_NE(driver.dump().find("\"Contenu et téléchargements\"  !under ImageView at {240, 52, 29, 21}"), std::string::npos) << driver.dump();
}

class RowsController final : public UI::ViewController, public UI::TableViewDataSource {
public:
    void loadView() override
    {
        // Runs first because the lines below add their views to view().
        ViewController::loadView();
        table = std::make_shared<UI::TableView>(UI::Rect { 20, 20, 300, 300 });
        table->setDataSource(this);
        view()->addSubview(table);
        music = UI::Button::buttonWithType(UI::Button::Type::Custom);
        music->setFrame({ 400, 20, 60, 40 });
        // The button has no title, so this name is what the driver has to find it by.
        music->setAccessibilityLabel("Music");
        music->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { ++musicTaps; });
        view()->addSubview(music);
    }
    // Rows count from 0, so the texts run from "Row 0" to "Row 59".
    int numberOfRowsInSection(UI::TableView&, int) override { return 60; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "row");
        cell->textLabel().setText("Row " + std::to_string(path.row));
        return cell;
    }
    std::shared_ptr<UI::TableView> table;
    std::shared_ptr<UI::Button> music;
    int musicTaps { 0 };
};

TEST_F(LayoutCheckTest, TheDriverScrollsToRowsAndTapsPicturesByName)
{
    auto rows = std::make_shared<RowsController>();
    UI::Application::shared().setRootViewController(rows);
    // The row exists in the data source but has no text on the screen until the table is scrolled
    // to it.
    EXPECT_EQ(driver.findByText("Row 45"), nullptr);
    ASSERT_TRUE(driver.scrollTo("Row 45"));
    EXPECT_TRUE(driver.tapText("Row 45"));
    EXPECT_GT(rows->table->contentOffset().y, 0);
    // Now the wanted row lies above those in sight, so the driver has to scroll back up.
    ASSERT_TRUE(driver.scrollTo("Row 2"));
    EXPECT_TRUE(driver.tapText("Row 2"));
    // One past the last row, "Row 59": the search must end and report failure.
    EXPECT_FALSE(driver.scrollTo("Row 60"));
    // Nothing scrolls a view outside every scroll view into sight.
    rows->music->setFrame({ rows->view()->bounds().width() - 20, 20, 60, 40 });
    // The button starts 20 points before the right edge and is 60 wide, so 40 points hang outside.
    // It sits directly on the controller's view, beside the table, so scrolling the table can't
    // help.
    EXPECT_FALSE(driver.scrollTo("Music"));
    rows->music->setFrame({ 400, 20, 60, 40 });

    EXPECT_TRUE(driver.tapText("Music"));
    // Exactly one tap shows that the failed scrollTo did not press the button on its way.
    EXPECT_EQ(rows->musicTaps, 1);
}

}
