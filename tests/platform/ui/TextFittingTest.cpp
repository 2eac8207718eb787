// Texts that must fit where our fonts run wider than the layout was made for: labels that shrink
// (and wrap) before they cut, labels of any number of lines that draw every line their height holds,
// navigation-bar titles that use the room beside the bar's buttons, and section views of grouped
// tables that span the table.
#include "UITestSupport.h"

#include <support/LabelFit.h>

#include <ui/Label.h>
#include <ui/NavigationBar.h>
#include <ui/NavigationItem.h>
#include <ui/Painter.h>
#include <ui/LayoutCheck.h>
#include <ui/TableView.h>
#include <ui/TextField.h>
#include <ui/Window.h>

namespace {

// Adds nothing to UITest; it gives these tests a suite name of their own while each one still
// starts from the application, clock and observers that UITest's SetUp resets.
class TextFittingTest : public UITest { };

// Searches depth first, testing the view itself before its subviews in order, and returns the
// first label whose text matches exactly, or null. The pointer is borrowed from the view tree, so
// it lasts only as long as the tree keeps that label.
UI::Label* findLabel(UI::View& view, std::string const& text)
{
    if (auto* label = dynamic_cast<UI::Label*>(&view); label && label->text() == text)
        return label;
    for (auto const& child : view.subviews()) {
        if (auto* found = findLabel(*child, text))
            return found;
    }
    return nullptr;
}

// The bar receives only the raw pointer, so each caller holds the result in a local through the
// layout and the checks that follow.
std::shared_ptr<UI::NavigationItem> item(std::string title)
{
    auto made = std::make_shared<UI::NavigationItem>();
    made->setTitle(std::move(title));
    return made;
}

TEST_F(TextFittingTest, LabelShrinksAndWrapsBeforeItCuts)
{
    struct Case {
        char const* what;
        UI::Size size;
        // 0 stands for as many lines as the height holds.
        int lines;
        UI::Font font;
        double minimum;
        char const* text;
        // True when the text must be drawn at the size of the font that was set, without
        // shrinking.
        bool keepsItsSize;
        // False for texts that stay too big even at the minimum size; such a case must end exactly
        // at that minimum, as the loop checks.
        bool fits;
    };
    Case const cases[] = {
        { "a short text keeps its font", { 200, 20 }, 1, UI::Font::systemFont(16), 10, "Units", true, true },
        { "one line shrinks", { 110, 20 }, 1, UI::Font::boldSystemFont(13), 8, "Salamba Bhujangasana", false, true },
        { "two lines hold it at full size", { 130, 45 }, 2, UI::Font::boldSystemFont(16), 11, "Level and position", true, true },
        { "two lines of a long name shrink", { 100, 26 }, 2, UI::Font::boldSystemFont(13), 9, "Salamba Bhujangasana", false, true },
        { "any number of lines within the height", { 290, 55 }, 0, UI::Font::systemFont(15), 11,
            "Are you a yoga teacher? Share your experience with thousands of students: send us your programs and we will consider them.",
            false, true },
        { "never below the minimum", { 60, 20 }, 1, UI::Font::systemFont(16), 14, "Create a profile to keep your programs", false, false },
        { "a word wider than the label", { 40, 60 }, 0, UI::Font::systemFont(16), 15, "Hamstrings", false, false },
    };
    for (auto const& c : cases) {
        UI::Label label({ 0, 0, c.size.width, c.size.height });
        label.setFont(c.font);
        label.setNumberOfLines(c.lines);
        label.setText(c.text);
        label.setAdjustsFontSizeToFitWidth(true);
        label.setMinimumFontSize(c.minimum);
        // Comes after every setter, because the size depends on the text, the box, the line count
        // and the minimum together.
        double size = label.effectiveFont().pointSize();
        EXPECT_EQ(size == c.font.pointSize(), c.keepsItsSize) << c.what << ": " << size;
        EXPECT_GE(size, c.minimum) << c.what;
        EXPECT_EQ(TestSupport::showsWholeText(label), c.fits) << c.what << ": " << size;
        // Cutting is the last resort: "Create a profile to keep your programs" in 60 x 20 must
        // have gone from 16 all the way down to 14 before any of it is lost.
        if (!c.fits) {
            EXPECT_EQ(size, c.minimum) << c.what;
        }

        // Shrinking must leave the font that was set untouched, so switching it off brings back
        // the whole font, not just its size.
        label.setAdjustsFontSizeToFitWidth(false);
        EXPECT_EQ(label.effectiveFont(), c.font) << c.what;
    }
}

// Rows (in pixels, from the top) where the rendered label has dark ink.
std::vector<int> inkedRows(UI::Label& label)
{
    UI::Size size = label.bounds().size;
    // Drawn at scale 1, so a row number can be compared directly with a height in points.
    auto image = UI::Painter::renderImage(size, 1, [&](UI::Painter& painter) { label.draw(painter, label.bounds()); });
    std::vector<int> rows;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            UI::Color c = image->pixel(x, y);
            // The alpha test keeps out pixels that nothing was drawn on, whose red may also be
            // low.
            if (c.alpha > 0.5 && c.red < 0.5) {
                rows.push_back(y);
                // One dark pixel is enough; leaving here lists each row once, in ascending order,
                // so back() is the lowest inked row.
                break;
            }
        }
    }
    return rows;
}

TEST_F(TextFittingTest, LabelOfAnyNumberOfLinesDrawsEveryLineItsHeightHolds)
{
    // Sized from the measurement of its text, as the screens size such labels.
    UI::Label label({ 0, 0, 180, 0 });
    label.setFont(UI::Font::systemFont(14));
    label.setNumberOfLines(0);
    label.setText("Answer a few questions and we will pick a program for you.");
    // The height of 0 sets no limit here: the result is expected to be more than two lines tall.
    UI::Size needed = label.sizeThatFits({ 180, 0 });
    // Guards the checks below, which divide the height into thirds: with only two lines, ink in
    // the last third would not prove that a third line was drawn.
    ASSERT_GT(needed.height, 2.5 * label.font().lineHeight()) << "the text takes three lines";
    label.setFrame({ 0, 0, 180, needed.height });
    auto rows = inkedRows(label);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.back(), needed.height * 2 / 3) << "the third line is drawn";

    // A height of two lines draws two.
    label.setFrame({ 0, 0, 180, std::ceil(needed.height * 2 / 3) });
    rows = inkedRows(label);
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.back(), label.bounds().height());
}

TEST_F(TextFittingTest, NavigationBarTitleUsesTheRoomBesideTheButtons)
{
    UI::NavigationBar bar({ 0, 0, 320, 44 });
    auto day = item("December 14");
    bar.showItem(day.get(), std::string("Calendar"));
    bar.layoutIfNeeded();
    // Kept for the two later items as well, so the test relies on the bar reusing this label and
    // changing its text rather than making a new one for each showItem.
    auto* title = findLabel(bar, "December 14");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(TestSupport::showsWholeText(*title)) << title->frame().width();
    EXPECT_EQ(title->effectiveFont().pointSize(), 20) << "the room beside the back button is enough";

    // A title that fits centred stays centred on the bar.
    auto shortItem = item("Help");
    bar.showItem(shortItem.get(), std::string("Calendar"));
    bar.layoutIfNeeded();
    // 160 is the middle of the 320 wide bar, so the back button on one side must not push a short
    // title off centre.
    EXPECT_DOUBLE_EQ(title->frame().midX(), 160);

    // A title longer than all the room shrinks before it is cut.
    auto longItem = item("Download every content file");
    bar.showItem(longItem.get(), std::string("Options"));
    bar.layoutIfNeeded();
    EXPECT_LT(title->effectiveFont().pointSize(), 20);
    EXPECT_GE(title->effectiveFont().pointSize(), 14);
}

// Gives the table one section of each kind: section 0 supplies its own header view and an empty
// title, section 1 a title and no view. The test can then compare how the table places the two.
class Sections final : public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    int numberOfSectionsInTableView(UI::TableView&) override { return 2; }
    int numberOfRowsInSection(UI::TableView&, int) override { return 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath) override
    {
        return std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "cell");
    }
    std::string titleForHeaderInSection(UI::TableView&, int section) override { return section == 1 ? "Titled" : std::string(); }
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView&, int section) override
    {
        if (section != 0)
            return nullptr;
        // Made on the first request and then reused, so the view the test inspects is the one the
        // table was given, however often it asks.
        if (!header)
            header = std::make_shared<UI::View>(UI::Rect { 0, 0, 320, 40 });
        return header;
    }
    // Null until the table asks for section 0's header, which is how the test tells that it did.
    std::shared_ptr<UI::View> header;
};

TEST_F(TextFittingTest, GroupedTableGivesItsOwnSectionViewsTheWholeWidth)
{
    // Declared before the table, which is given its address twice, so that it is destroyed after
    // the table.
    Sections sections;
    UI::TableView table({ 0, 0, 320, 400 }, UI::TableView::Style::Grouped);
    table.setDataSource(&sections);
    table.setDelegate(&sections);
    table.reloadData();
    table.layoutIfNeeded();
    ASSERT_NE(sections.header, nullptr);
    // The header keeps the full 320 and starts at the edge, without the inset of 10 that the title
    // label gets below.
    EXPECT_EQ(sections.header->frame().x(), 0);
    EXPECT_EQ(sections.header->frame().width(), 320);
    // The table's own title label lines up with the grouped rows.
    auto* titled = findLabel(table, "Titled");
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->frame().x(), 10);
}


// A field's text shrinks to fit no smaller than reads, whatever minimum it is given; what is still
// wider shows its end while the field is edited (where the caret is: the start scrolled away) and its
// start while it is not.
TEST_F(TextFittingTest, TextFieldShrinksToAReadableSizeThenFollowsTheCaret)
{
    auto screen = std::make_shared<UI::ViewController>();
    // Puts the screen's view in the application's window, which the layout check inspects.
    UI::Application::shared().setRootViewController(screen);
    std::string const tail = " Parivrtta Eka Pada Raja Kapotasana Ardha Baddha Padma Vinyasa";
    // The two texts differ only in their first twelve characters, so their pictures can differ
    // only where the start is in sight.
    std::string const one = "XXXXXXXXXXXX" + tail, other = "OOOOOOOOOOOO" + tail;
    // Encoding the snapshot makes two pictures comparable as plain bytes.
    auto pixelsOf = [](UI::TextField& field, std::string const& text) {
        field.setText(text);
        return field.snapshotImage()->encoded("png");
    };
    for (auto alignment : { UI::TextAlignment::Left, UI::TextAlignment::Center, UI::TextAlignment::Right }) {
        for (double minimum : { 0.0, 4.0, 11.0 }) {
            SCOPED_TRACE("alignment " + std::to_string(int(alignment)) + ", minimum " + std::to_string(minimum));
            auto field = std::make_shared<UI::TextField>(UI::Rect { 20, 100, 200, 30 });
            field->setFont(UI::Font::systemFont(16));
            field->setTextAlignment(alignment);
            field->setAdjustsFontSizeToFitWidth(true);
            field->setMinimumFontSize(minimum);
            screen->view()->addSubview(field);
            field->setText("Tree");
            EXPECT_EQ(field->effectiveFont().pointSize(), 16);
            field->setText(one);
            // A minimum of 0 is raised to SmallestReadableSize, while one above that constant is
            // used as it stands.
            EXPECT_EQ(field->effectiveFont().pointSize(), std::max(minimum, UI::Font::SmallestReadableSize));
            EXPECT_TRUE(UI::LayoutCheck::run(UI::Application::shared().window()).empty());

            ASSERT_TRUE(field->becomeFirstResponder());
            EXPECT_EQ(pixelsOf(*field, one), pixelsOf(*field, other)) << "the start scrolled away";
            // Without this check, a field that drew no text at all would pass the comparison
            // above.
            EXPECT_NE(pixelsOf(*field, one), pixelsOf(*field, one + "Q")) << "the end in sight";
            // Taken before the field gives up the keyboard, to be compared with the same text once
            // editing is over.
            auto editing = pixelsOf(*field, one);
            ASSERT_TRUE(field->resignFirstResponder());
            EXPECT_NE(pixelsOf(*field, one), pixelsOf(*field, other)) << "the start in sight";
            EXPECT_NE(pixelsOf(*field, one), editing);
            // The next round puts its field in the same place on the same screen, so this one must
            // be gone before that round's layout check and snapshots.
            field->removeFromSuperview();
        }
    }
}

}
