// The mouse wheel and a touchpad's scroll: what lies under the pointer scrolls as a drag there
// would, within the same bounds, and nothing is tapped or selected; overlays keep it from what lies
// outside them.

#include "UITestSupport.h"

#include <ui/AlertView.h>
#include <ui/DatePicker.h>
#include <ui/Label.h>
#include <ui/PickerView.h>
#include <ui/PopoverController.h>
#include <ui/ScrollView.h>
#include <ui/TableView.h>
#include <ui/TextView.h>
#include <ui/WebView.h>
#include <ui/Window.h>

#include <string>
#include <vector>

namespace {

class WheelTest : public ScreenTest {
protected:
    static constexpr double Notch = UI::View::WheelStep;
    static std::shared_ptr<UI::ScrollView> scroller(UI::Rect frame, UI::Size content)
    {
        auto scroll = std::make_shared<UI::ScrollView>(frame);
        scroll->setContentSize(content);
        return scroll;
    }
    bool wheel(UI::View& view, double dx, double dy) { return driver.wheel(&view, dx, dy); }
};

// A table of 40 rows, every tap on a row recorded.
struct Rows final : UI::TableViewDataSource, UI::TableViewDelegate {
    int numberOfRowsInSection(UI::TableView&, int) override { return 40; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath path) override
    {
        auto cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "row");
        cell->textLabel().setText("Row " + std::to_string(path.row));
        return cell;
    }
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath path) override { selected.push_back(path.row); }
    void scrollViewWillBeginDragging(UI::ScrollView&) override { events.push_back("begin"); }
    void scrollViewDidEndDragging(UI::ScrollView&, bool) override { events.push_back("end"); }
    std::vector<int> selected;
    std::vector<std::string> events;
};

TEST_F(WheelTest, ATableScrollsWithinItsBoundsAndSelectsNothing)
{
    Rows rows;
    auto table = std::make_shared<UI::TableView>(UI::Rect { 0, 0, 400, 440 });
    table->setRowHeight(44);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    root->addSubview(table);
    root->layoutIfNeeded();
    auto* row = driver.findByText("Row 2");
    ASSERT_NE(row, nullptr);

    // Five notches towards the person, over a row: the rows move up as a drag upwards moves them.
    ASSERT_TRUE(wheel(*row, 0, 5 * Notch));
    EXPECT_EQ(table->contentOffset().y, 5 * Notch);
    EXPECT_TRUE(rows.selected.empty());
    EXPECT_EQ(rows.events, (std::vector<std::string> { "begin", "end" }));
    // A touchpad's small steps add up to the same.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(wheel(*table, 0, 4.8));
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 6 * Notch);
    // Within the same bounds as a drag: the last row stops at the bottom edge, the first at the top.
    ASSERT_TRUE(wheel(*table, 0, 100 * Notch));
    EXPECT_EQ(table->contentOffset().y, 40 * 44 - 440);
    ASSERT_TRUE(wheel(*table, 0, 100 * Notch)) << "at its edge the table still takes the wheel";
    EXPECT_EQ(table->contentOffset().y, 40 * 44 - 440);
    ASSERT_TRUE(wheel(*table, 0, -100 * Notch));
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_TRUE(rows.selected.empty());
    // A wheel turned sideways moves nothing of a list that scrolls up and down only.
    EXPECT_FALSE(wheel(*table, Notch, 0));
}

TEST_F(WheelTest, TheWheelGoesToTheNearestViewThatScrollsItsWay)
{
    // A row of tiles that scrolls sideways, inside a page that scrolls up and down.
    auto page = scroller({ 0, 0, 600, 500 }, { 600, 1500 });
    auto tiles = scroller({ 0, 100, 600, 200 }, { 2400, 200 });
    auto tile = std::make_shared<UI::View>(UI::Rect { 10, 10, 180, 180 });
    tiles->addSubview(tile);
    page->addSubview(tiles);
    root->addSubview(page);

    struct Case {
        char const* what;
        double dx, dy;
        UI::Point page, tiles;
    };
    Case const cases[] = {
        { "a vertical turn over the tiles scrolls the page", 0, 2 * Notch, { 0, 2 * Notch }, { 0, 0 } },
        { "a sideways turn scrolls the tiles", 3 * Notch, 0, { 0, 2 * Notch }, { 3 * Notch, 0 } },
        { "a turn of both scrolls the tiles sideways only", Notch, Notch, { 0, 2 * Notch }, { 4 * Notch, 0 } },
    };
    for (auto const& c : cases) {
        EXPECT_TRUE(wheel(*tile, c.dx, c.dy)) << c.what;
        EXPECT_EQ(page->contentOffset(), c.page) << c.what;
        EXPECT_EQ(tiles->contentOffset(), c.tiles) << c.what;
    }

    // Alone on the screen, the tiles take a vertical turn as their sideways scroll (a mouse has one
    // wheel); one that no longer scrolls at all passes the wheel on.
    tiles->removeFromSuperview();
    tiles->setFrame({ 0, 520, 600, 200 });
    tiles->setContentOffset({ 0, 0 });
    root->addSubview(tiles);
    EXPECT_TRUE(wheel(*tile, 0, 2 * Notch));
    EXPECT_EQ(tiles->contentOffset(), (UI::Point { 2 * Notch, 0 }));
    tiles->setScrollEnabled(false);
    EXPECT_FALSE(wheel(*tile, 0, 2 * Notch));
    EXPECT_EQ(tiles->contentOffset(), (UI::Point { 2 * Notch, 0 }));
}

TEST_F(WheelTest, AViewOfItsOwnTakesTheWheelAtItsOwnPoint)
{
    // A picture that zooms with the wheel, inside a page that scrolls.
    struct Zoom final : UI::View {
        using UI::View::View;
        bool scrollWheel(UI::Point location, double, double dy) override
        {
            at = location;
            zoom += dy;
            return true;
        }
        UI::Point at;
        double zoom { 0 };
    };
    auto page = scroller({ 0, 0, 600, 500 }, { 600, 1500 });
    page->setContentOffset({ 0, 100 });
    auto zoom = std::make_shared<Zoom>(UI::Rect { 50, 150, 300, 300 });
    // A caption lying on the picture takes no wheel of its own.
    auto caption = std::make_shared<UI::Label>(UI::Rect { 0, 0, 300, 40 });
    caption->setText("Caption");
    zoom->addSubview(caption);
    page->addSubview(zoom);
    root->addSubview(page);

    UI::Point window = zoom->convertPoint({ 120, 20 }, nullptr);
    EXPECT_TRUE(UI::Application::shared().sendWheel(window, 0, -Notch));
    EXPECT_EQ(zoom->at, (UI::Point { 120, 20 }));
    EXPECT_EQ(zoom->zoom, -Notch);
    EXPECT_EQ(page->contentOffset().y, 100) << "the page around it stays";
}

TEST_F(WheelTest, OverlaysKeepTheWheelFromWhatLiesOutsideThem)
{
    auto page = scroller({ 0, 0, 1024, 748 }, { 1024, 3000 });
    root->addSubview(page);
    auto content = std::make_shared<UI::ViewController>();
    content->setContentSizeForViewInPopover({ 320, 400 });
    auto popover = std::make_shared<UI::PopoverController>(content);
    popover->presentPopoverFromRect({ 500, 20, 10, 10 }, root, UI::PopoverArrowDirectionAny, false);
    UI::Application::shared().window().layoutIfNeeded();
    auto list = scroller(content->view()->bounds(), { 320, 1200 });
    content->view()->addSubview(list);

    // Beside the popover the page does not move and the popover stays open.
    EXPECT_FALSE(UI::Application::shared().sendWheel({ 40, 700 }, 0, Notch));
    EXPECT_EQ(page->contentOffset().y, 0);
    EXPECT_TRUE(popover->isPopoverVisible());
    // Inside it, its list scrolls.
    EXPECT_TRUE(wheel(*list, 0, Notch));
    EXPECT_EQ(list->contentOffset().y, Notch);
    popover->dismissPopoverAnimated(false);

    // Below an alert nothing scrolls.
    auto alert = std::make_shared<UI::AlertView>("Wait", "", nullptr, "OK");
    alert->show();
    EXPECT_FALSE(UI::Application::shared().sendWheel({ 40, 700 }, 0, Notch));
    EXPECT_EQ(page->contentOffset().y, 0);
    ASSERT_TRUE(driver.answerAlert("OK"));
    EXPECT_TRUE(UI::Application::shared().sendWheel({ 40, 700 }, 0, Notch));
    EXPECT_EQ(page->contentOffset().y, Notch);
}

TEST_F(WheelTest, PagesTextAndWebPagesScrollAsTheirDragsDo)
{
    // With paging on, a notch (or a touchpad's worth of one) turns one page and the page settles.
    struct Pages final : UI::ScrollViewDelegate {
        void scrollViewDidEndDecelerating(UI::ScrollView& s) override { settled.push_back(s.contentOffset().x); }
        std::vector<double> settled;
    } pages;
    auto banners = scroller({ 0, 0, 400, 200 }, { 1200, 200 });
    banners->setPagingEnabled(true);
    banners->setDelegate(&pages);
    root->addSubview(banners);
    auto turn = [&](double dx) {
        bool taken = wheel(*banners, dx, 0);
        driver.wait(0.5);
        return taken;
    };
    EXPECT_TRUE(turn(Notch));
    EXPECT_EQ(banners->contentOffset().x, 400);
    EXPECT_TRUE(turn(Notch / 2));
    EXPECT_EQ(banners->contentOffset().x, 400);
    EXPECT_TRUE(turn(Notch / 2));
    EXPECT_TRUE(turn(5 * Notch)) << "the last page stays the last";
    EXPECT_EQ(banners->contentOffset().x, 800);
    EXPECT_TRUE(turn(-Notch));
    EXPECT_EQ(banners->contentOffset().x, 400);
    EXPECT_EQ(pages.settled, (std::vector<double> { 400, 800, 400 }));

    auto text = std::make_shared<UI::TextView>(UI::Rect { 0, 220, 400, 100 });
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "Line " + std::to_string(i) + "\n";
    text->setText(lines);
    root->addSubview(text);
    root->layoutIfNeeded();
    EXPECT_TRUE(wheel(*text, 0, Notch));
    EXPECT_EQ(text->contentOffset().y, Notch);

    auto web = std::make_shared<UI::WebView>(UI::Rect { 420, 0, 400, 300 });
    std::string html = "<html><body>";
    for (int i = 0; i < 60; ++i)
        html += "<p>Paragraph " + std::to_string(i) + "</p>";
    web->loadHTMLString(html + "</body></html>", "");
    root->addSubview(web);
    driver.wait(0.1);
    root->layoutIfNeeded();
    ASSERT_GT(web->contentSize().height, 300);
    EXPECT_TRUE(wheel(*web, 0, 2 * Notch));
    EXPECT_EQ(web->contentOffset().y, 2 * Notch);
}

TEST_F(WheelTest, PickerWheelsTurnARowANotch)
{
    struct Source final : UI::PickerViewDataSource, UI::PickerViewDelegate {
        int numberOfComponentsInPickerView(UI::PickerView&) override { return 2; }
        int numberOfRowsInComponent(UI::PickerView&, int) override { return 5; }
        std::string titleForRow(UI::PickerView&, int row, int) override { return std::to_string(row); }
        void didSelectRow(UI::PickerView&, int row, int component) override { picked.push_back(component * 10 + row); }
        std::vector<int> picked;
    } source;
    auto picker = std::make_shared<UI::PickerView>(UI::Rect { 10, 10, 320, 216 });
    picker->setDataSource(&source);
    picker->setDelegate(&source);
    root->addSubview(picker);
    auto& app = UI::Application::shared();
    UI::Point right = picker->convertPoint({ 250, 108 }, nullptr);

    // Towards the person the wheel under the pointer goes down its rows, one a notch, and stops at
    // the last; the other wheel stays.
    EXPECT_TRUE(app.sendWheel(right, 0, 2 * Notch));
    EXPECT_TRUE(app.sendWheel(right, 0, Notch / 2));
    EXPECT_TRUE(app.sendWheel(right, 0, Notch / 2));
    EXPECT_TRUE(app.sendWheel(right, 0, 9 * Notch));
    EXPECT_EQ(picker->selectedRowInComponent(1), 4);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(source.picked, (std::vector<int> { 12, 13, 14 }));
    EXPECT_TRUE(app.sendWheel(picker->convertPoint({ 60, 30 }, nullptr), 0, -Notch));
    EXPECT_EQ(picker->selectedRowInComponent(0), 0) << "the first row stays the first";

    auto dates = std::make_shared<UI::DatePicker>(UI::Rect { 10, 240, 320, 216 });
    dates->setDatePickerMode(UI::DatePicker::Mode::CountDownTimer);
    dates->setCountDownDuration(90 * 60);
    int changes = 0;
    dates->addTarget(UI::Control::ValueChanged, [&](UI::Control&) { ++changes; });
    root->addSubview(dates);
    UI::Point minutes = dates->convertPoint({ 250, 108 }, nullptr);
    EXPECT_TRUE(app.sendWheel(minutes, 0, Notch));
    EXPECT_EQ(dates->countDownDuration(), 91 * 60);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(app.sendWheel(dates->convertPoint({ 60, 108 }, nullptr), 0, -Notch));
    EXPECT_EQ(dates->countDownDuration(), 31 * 60);
    dates->setEnabled(false);
    EXPECT_FALSE(app.sendWheel(minutes, 0, Notch));
    EXPECT_EQ(dates->countDownDuration(), 31 * 60);
    EXPECT_EQ(changes, 2);
}

}
