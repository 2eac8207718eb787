/*
 * Drives controls the way a user would, with taps, typing and drags sent through `driver`, and
 * then checks their state, the calls their delegates heard, the notifications posted or the pixels
 * drawn. Controls that take touches are first added to `root`, and the delegates are small local
 * structs whose addresses are handed to the control and whose records are compared at the end.
 * Steps that finish on the clock, such as the keyboard's second announcement or the settling of a
 * page, need a `driver.wait` before they can be checked. The image tests work on pictures they
 * write into a temporary resource folder. Languages, locale, screen scale and the resource folder
 * are set for the whole program, so whoever changes one puts it back.
 */
#include "UITestSupport.h"

#include <ui/DatePicker.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/Painter.h>
#include <ui/Screen.h>
#include <ui/PickerView.h>
#include <ui/ScrollView.h>
#include <ui/SearchBar.h>
#include <ui/SegmentedControl.h>
#include <ui/Switch.h>
#include <ui/TextField.h>
#include <ui/TextView.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <foundation/Calendar.h>
#include <foundation/Locale.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Strings.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using ControlsTest = ScreenTest;

// Needs no window: the resize of the parent alone moves the child. Across, the parent's 200 points
// split into a left margin of 20, a width of 100 and a right margin of 80; down, its 100 points
// split into 10, 50 and 40. Both directions grow by 100.
TEST(Autoresizing, DistributesTheChangeAmongTheFlexibleParts)
{
    using V = UI::View;
    // With flexible width and right margin the growth is shared over 100 + 80 points, so the width
    // becomes 100 + 100 * 100 / 180 = 155.56 and the left edge stays. With flexible height and top
    // margin it is shared over 50 + 10: the top becomes 10 + 100 * 10 / 60 = 26.67 and the height
    // 50 + 100 * 50 / 60 = 133.33.
    struct Case {
        unsigned mask;
        UI::Rect expected;
    };
    // A 100 x 50 child at (20, 10) in a 200 x 100 parent that grows to 300 x 200: each flexible part
    // takes its share of the growth in proportion to its size.
    Case const cases[] = {
        { V::AutoresizingNone, { 20, 10, 100, 50 } },
        { V::FlexibleWidth, { 20, 10, 200, 50 } },
        { V::FlexibleLeftMargin, { 120, 10, 100, 50 } },
        { V::FlexibleLeftMargin | V::FlexibleRightMargin, { 40, 10, 100, 50 } },
        { V::FlexibleWidth | V::FlexibleRightMargin, { 20, 10, 155.555556, 50 } },
        { V::FlexibleHeight | V::FlexibleTopMargin, { 20, 26.6666667, 100, 133.333333 } },
        { V::FlexibleSize | V::FlexibleMargins, { 30, 20, 150, 100 } },
    };
    for (auto const& c : cases) {
        auto parent = std::make_shared<V>(UI::Rect { 0, 0, 200, 100 });
        auto child = std::make_shared<V>(UI::Rect { 20, 10, 100, 50 });
        child->setAutoresizingMask(c.mask);
        // The child goes in while the parent still has its first size, because the old margins are
        // the measure for sharing out the growth that follows.
        parent->addSubview(child);
        parent->setFrame({ 0, 0, 300, 200 });
        UI::Rect f = child->frame();
        // The tolerance is there because the table writes repeating fractions such as 155.555556
        // to a few decimals only.
        EXPECT_NEAR(f.x(), c.expected.x(), 1e-4) << c.mask;
        EXPECT_NEAR(f.y(), c.expected.y(), 1e-4) << c.mask;
        EXPECT_NEAR(f.width(), c.expected.width(), 1e-4) << c.mask;
        EXPECT_NEAR(f.height(), c.expected.height(), 1e-4) << c.mask;
    }
}

// Follows one editing session from the tap to Return: the tap starts editing and announces the
// keyboard, each piece typed is put to the delegate, and Return ends the session because the
// delegate gives up the focus itself.
TEST_F(ControlsTest, TextFieldTypingGoesThroughItsDelegateAndTheKeyboardIsAnnounced)
{
    // Lets a change through when its replacement holds nothing but digits. A deletion has an empty
    // replacement, in which no other character is found, so it passes too. The range is noted
    // before the answer, so refused typing leaves an entry as well.
    struct Digits final : UI::TextFieldDelegate {
        bool shouldChangeCharactersInRange(UI::TextField&, UI::TextRange range, std::string const& s) override
        {
            ranges.push_back(range);
            return s.find_first_not_of("0123456789") == std::string::npos;
        }
        bool textFieldShouldReturn(UI::TextField& f) override
        {
            f.resignFirstResponder();
            return true;
        }
        void textFieldDidEndEditing(UI::TextField& f) override { ended = f.text(); }
        std::vector<UI::TextRange> ranges;
        std::string ended;
    } delegate;
    std::vector<std::pair<std::string, UI::Rect>> notes;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    auto record = [&](Foundation::Notification const& n) { notes.emplace_back(n.name, UI::rectFromString(n.userInfo.get(UI::KeyboardFrameBeginUserInfoKey).toString())); };
    // The tokens are declared after `notes`, so they are destroyed before the vector that `record`
    // writes to.
    auto t1 = center.addObserver(UI::KeyboardWillShowNotification, record);
    auto t2 = center.addObserver(UI::KeyboardDidShowNotification, record);
    auto t3 = center.addObserver(UI::KeyboardDidHideNotification, record);

    auto field = std::make_shared<UI::TextField>(UI::Rect { 100, 100, 200, 31 });
    field->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    field->setDelegate(&delegate);
    root->addSubview(field);
    // No field has the focus yet, so there is nothing to take the text and typing reports failure.
    EXPECT_FALSE(driver.type("1"));
    ASSERT_TRUE(driver.tap(field.get()));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(UI::Application::shared().isKeyboardVisible());
    // The tap posts the first announcement at once; the second belongs to the end of the
    // keyboard's slide and comes only after the clock has moved on.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, UI::KeyboardWillShowNotification);
    driver.wait(0.3);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].first, UI::KeyboardDidShowNotification);
    EXPECT_EQ(notes[1].second.height(), 352); // landscape keyboard

    driver.type("12");
    driver.type("a");
    driver.type("3");
    driver.deleteBackward();
    EXPECT_EQ(field->text(), "12");
    // Four questions for four steps, as "12" is asked about once and not per character. The "a" is
    // refused, so the "3" goes in at position 2 with nothing replaced, { 2, 0 }, and deleting it
    // again covers one character from position 2, { 2, 1 }.
    ASSERT_EQ(delegate.ranges.size(), 4u);
    EXPECT_EQ(delegate.ranges[2], (UI::TextRange { 2, 0 }));
    EXPECT_EQ(delegate.ranges[3], (UI::TextRange { 2, 1 }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("keyboard.png")));

    // Return reaches `textFieldShouldReturn`, which resigns; that ends editing and fills `ended`.
    // The keyboard counts as hidden straight away, while the notification that it has gone waits
    // for the clock.
    driver.pressReturn();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(delegate.ended, "12");
    EXPECT_FALSE(UI::Application::shared().isKeyboardVisible());
    driver.wait(0.3);
    EXPECT_EQ(notes.back().first, UI::KeyboardDidHideNotification);
}

// A desktop's own keyboard: nothing is drawn over the window, the announcements carry a frame of no
// height along the bottom edge, and every character the desktop types arrives.
TEST_F(ControlsTest, PhysicalKeyboardCoversNothingAndTypesAnyText)
{
    auto& app = UI::Application::shared();
    app.setPhysicalKeyboard(true);
    // Keeps the whole dictionary of each notification, since both the begin and the end frame are
    // checked later.
    std::vector<std::pair<std::string, Foundation::Dictionary>> notes;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    auto record = [&](Foundation::Notification const& n) { notes.emplace_back(n.name, n.userInfo); };
    auto t1 = center.addObserver(UI::KeyboardWillShowNotification, record);
    auto t2 = center.addObserver(UI::KeyboardDidShowNotification, record);
    auto t3 = center.addObserver(UI::KeyboardDidHideNotification, record);

    // A field low in the window, where the tablet's keyboard would lie over it.
    auto field = std::make_shared<UI::TextField>(UI::Rect { 100, 700, 300, 31 });
    field->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    root->addSubview(field);
    ASSERT_TRUE(driver.tap(field.get()));
    driver.wait(0.3);
    EXPECT_TRUE(app.isKeyboardVisible());
    EXPECT_EQ(driver.findByClass("Keyboard"), nullptr);
    // The tablet's keyboard, 352 high in a window of 768, would begin at 416 and take this touch.
    // That the field itself is hit shows nothing lies over it.
    EXPECT_EQ(app.window().hitTest(field->convertPoint({ 150, 15 }, nullptr)), field.get());
    // An empty strip on the bottom edge of the landscape window: y is the window's height, 768,
    // and the width is the full 1024. Code that moves its content up by the keyboard's height then
    // moves it by nothing.
    UI::Rect noArea { 0, 768, 1024, 0 };
    EXPECT_EQ(app.keyboardFrame(), noArea);
    ASSERT_EQ(notes.size(), 2u);
    for (auto const& [name, info] : notes) {
        EXPECT_EQ(UI::rectFromString(info.get(UI::KeyboardFrameBeginUserInfoKey).toString()), noArea) << name;
        EXPECT_EQ(UI::rectFromString(info.get(UI::KeyboardFrameEndUserInfoKey).toString()), noArea) << name;
    }

    // Letters outside ASCII take several bytes in UTF-8, so this also checks that typed text is
    // kept whole. The deletion takes the "1" and leaves the space before it, hence the expected
    // text ends in a space.
    driver.type("Grüße, Ёжик ");
    driver.type("ñ 1");
    driver.deleteBackward();
    EXPECT_EQ(field->text(), "Grüße, Ёжик ñ ");
    EXPECT_TRUE(driver.savePNG(screenshotPath("physical-keyboard.png")));

    // A turn keeps the field and its text; the frame follows the new bottom edge.
    app.setStatusBarOrientation(UI::InterfaceOrientation::Portrait);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(app.keyboardFrame(), (UI::Rect { 0, 1024, 768, 0 }));
    EXPECT_EQ(driver.findByClass("Keyboard"), nullptr);

    // Taken away while a field is edited, the tablet's keyboard is drawn at once, and the other
    // way round; the text stays.
    app.setPhysicalKeyboard(false);
    EXPECT_NE(driver.findByClass("Keyboard"), nullptr);
    // The window still stands in portrait, where the drawn keyboard is 264 high and not the 352 of
    // landscape.
    EXPECT_EQ(app.keyboardFrame().height(), 264);
    app.setPhysicalKeyboard(true);
    EXPECT_EQ(driver.findByClass("Keyboard"), nullptr);
    EXPECT_EQ(field->text(), "Grüße, Ёжик ñ ");

    field->resignFirstResponder();
    driver.wait(0.3);
    EXPECT_FALSE(app.isKeyboardVisible());
    EXPECT_EQ(notes.back().first, UI::KeyboardDidHideNotification);
    // The closing announcement carries the frame of the present state, which is portrait with the
    // desktop's keyboard back in use, and not the frame from when editing began.
    EXPECT_EQ(UI::rectFromString(notes.back().second.get(UI::KeyboardFrameBeginUserInfoKey).toString()), (UI::Rect { 0, 1024, 768, 0 }));
}

// The limit counts characters, not bytes, and applies to typing. Text that is too long is cut to
// the room left instead of being refused as a whole.
TEST_F(ControlsTest, TextFieldTypingStopsAtItsMaximumLength)
{
    auto field = std::make_shared<UI::TextField>(UI::Rect { 100, 100, 200, 31 });
    field->setMaximumLength(5);
    root->addSubview(field);
    ASSERT_TRUE(driver.tap(field.get()));
    driver.type("ab");
    // Cut by characters, never inside one.
    driver.type("\u00E9\u00E9\u00E9\u00E9");
    // Two of five places are taken, so three of the four accented letters fit. In UTF-8 they take
    // two bytes each; a limit counted in bytes would have stopped after one and a half of them.
    EXPECT_EQ(field->text(), "ab\u00E9\u00E9\u00E9");
    driver.type("x");
    EXPECT_EQ(field->text(), "ab\u00E9\u00E9\u00E9");
    driver.deleteBackward();
    driver.type("xy");
    // The deletion removes one whole letter and frees one place, which the "x" takes; the "y" is
    // cut off.
    EXPECT_EQ(field->text(), "ab\u00E9\u00E9x");
    // What the program sets is taken whole.
    field->setText("a longer text");
    EXPECT_EQ(field->text(), "a longer text");
}

// A field with a filter holds what the filter makes of its text with the typed text after it, cut
// after filtering; the delegate is asked about the part that changes, and typing that changes
// nothing is refused.
TEST_F(ControlsTest, TextFieldFilterMakesTheTextBeforeItIsCut)
{
    // Notes what it is asked before it answers, so a change refused through `allow` is recorded
    // too. The test flips `allow` between steps to see whether the field obeys.
    struct Asked final : UI::TextFieldDelegate {
        bool shouldChangeCharactersInRange(UI::TextField&, UI::TextRange range, std::string const& replacement) override
        {
            asked.emplace_back(range, replacement);
            return allow;
        }
        std::vector<std::pair<UI::TextRange, std::string>> asked;
        bool allow { true };
    } delegate;
    auto field = std::make_shared<UI::TextField>(UI::Rect { 100, 100, 200, 31 });
    field->setMaximumLength(4);
    // Drops every "-" and writes "e" followed by "'" as "\u00E9".
    field->setTextFilter([](std::string_view text) {
        // Builds the result from the left and looks back at what has been kept, not at the raw
        // input. For "e-'" the dash is dropped first, so the "'" still finds the "e" and the two
        // become one letter. A "'" with no "e" before it is kept as it is.
        std::string kept;
        for (char c : text) {
            if (c == '\'' && kept.ends_with('e'))
                kept.replace(kept.size() - 1, 1, "\u00E9");
            else if (c != '-')
                kept += c;
        }
        return kept;
    });
    field->setDelegate(&delegate);
    root->addSubview(field);
    ASSERT_TRUE(driver.tap(field.get()));

    // Fourteen characters typed into a field that holds four. Cutting first would leave four
    // dashes, which the filter then drops, and the field would stay empty.
    driver.type("------ab------");
    EXPECT_EQ(field->text(), "ab") << "filtered, then cut: the dropped characters take no room";
    driver.type("------");
    EXPECT_EQ(field->text(), "ab");
    // The filter gets the held text together with the new character, "abe'" at the second step.
    // That is how one typed character can change a letter that was already in the field.
    driver.type("e");
    driver.type("'");
    EXPECT_EQ(field->text(), "ab\u00E9") << "the filter changed what was held";
    // The three questions come from "------ab------", "e" and "'". The line of dashes between them
    // left the text as it was and was not asked about.
    ASSERT_EQ(delegate.asked.size(), 3u) << "nothing asked for typing that changed nothing";
    // The delegate sees the text after filtering, "ab", and not what was typed. For the "'" it
    // sees the held "e", one character at position 2, replaced by the accented letter.
    EXPECT_EQ(delegate.asked[0], std::make_pair(UI::TextRange { 0, 0 }, std::string("ab")));
    EXPECT_EQ(delegate.asked[2], std::make_pair(UI::TextRange { 2, 1 }, std::string("\u00E9")));
    // Three characters are held, the accented one counted once, so one place is left and only the
    // "x" goes in.
    driver.type("xyz");
    EXPECT_EQ(field->text(), "ab\u00E9x");
    delegate.allow = false;
    driver.deleteBackward();
    EXPECT_EQ(field->text(), "ab\u00E9x") << "the delegate still refuses a deletion";
    delegate.allow = true;
    // With permission back, the "x" is deleted and a place is free again. The "q" that follows is
    // therefore kept out by the delegate and not by the length limit.
    driver.deleteBackward();
    delegate.allow = false;
    driver.type("q");
    EXPECT_EQ(field->text(), "ab\u00E9") << "and a change";
}

TEST_F(ControlsTest, SwitchSegmentsPickersAndDatePickerAnswerTaps)
{
    // The frame is given without a size; the switch brings its own fixed size of 94 x 27.
    auto toggle = std::make_shared<UI::Switch>(UI::Rect { 10, 10, 0, 0 });
    int changes = 0;
    toggle->addTarget(UI::Control::ValueChanged, [&](UI::Control&) { ++changes; });
    root->addSubview(toggle);
    EXPECT_EQ(toggle->frame().size, (UI::Size { 94, 27 }));
    driver.tap(toggle.get());
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(changes, 1);
    toggle->setOn(false);
    EXPECT_EQ(changes, 1); // in code: no event

    auto segments = std::make_shared<UI::SegmentedControl>(std::vector<std::string> { "Day", "Week", "Month" });
    segments->setFrame({ 10, 60, 300, 44 });
    root->addSubview(segments);
    EXPECT_EQ(segments->selectedSegmentIndex(), UI::SegmentedControl::NoSegment);
    // Three segments share 300 points, so x = 250 lies in the third, which has index 2.
    driver.tapPoint(segments->convertPoint({ 250, 20 }, nullptr));
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);

    struct Source final : UI::PickerViewDataSource, UI::PickerViewDelegate {
        int numberOfComponentsInPickerView(UI::PickerView&) override { return 1; }
        int numberOfRowsInComponent(UI::PickerView&, int) override { return 5; }
        std::string titleForRow(UI::PickerView&, int row, int) override { return "Option " + std::to_string(row); }
        void didSelectRow(UI::PickerView&, int row, int) override { picked.push_back(row); }
        std::vector<int> picked;
    } source;
    auto picker = std::make_shared<UI::PickerView>(UI::Rect { 10, 120, 320, 216 });
    picker->setDataSource(&source);
    picker->setDelegate(&source);
    root->addSubview(picker);
    // A choice made in code is not reported: `picked` later holds the tapped row alone.
    picker->selectRow(1, 0);
    // The chosen row sits in the middle of the picker, at 216 / 2 = 108, and rows are 44 high. A
    // tap 44 below the middle therefore picks the next row, from 1 to 2.
    driver.tapPoint(picker->convertPoint({ 100, 108 + 44 }, nullptr));
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_EQ(source.picked, (std::vector<int> { 2 }));

    auto datePicker = std::make_shared<UI::DatePicker>(UI::Rect { 10, 350, 320, 216 });
    datePicker->setDatePickerMode(UI::DatePicker::Mode::CountDownTimer);
    datePicker->setCountDownDuration(90 * 60);
    root->addSubview(datePicker);
    EXPECT_EQ(datePicker->wheelText(0), "1 hr");
    EXPECT_EQ(datePicker->wheelText(1), "30 min");
    datePicker->setMinuteInterval(5);
    // One step of the minute wheel is one interval. Two steps of 5 minutes turn 90 minutes into
    // 100.
    datePicker->turnWheel(1, 2);
    EXPECT_EQ(datePicker->countDownDuration(), 100 * 60);

    datePicker->setDatePickerMode(UI::DatePicker::Mode::Date);
    datePicker->setMinimumDate(Foundation::Date { 1'700'000'000 });
    datePicker->setMaximumDate(Foundation::Date { 1'700'000'000 + 86400 * 3 });
    // This date lies before the minimum, so the picker takes the minimum instead. Below, the year
    // wheel runs past the maximum and the date stops there, three days after the minimum.
    datePicker->setDate(Foundation::Date { 1'600'000'000 });
    EXPECT_EQ(datePicker->date().seconds, 1'700'000'000);
    datePicker->turnWheel(2, 1); // a year later is past the maximum
    EXPECT_EQ(datePicker->date().seconds, 1'700'000'000 + 86400 * 3);
    EXPECT_TRUE(driver.savePNG(screenshotPath("controls.png")));
}

// What a picker draws on its row some steps from the chosen one: how many pixels of it are dark
// text, and how many pale text (a value past the picker's limits), over the given columns.
struct RowInk {
    int dark { 0 };
    int pale { 0 };
};

// Counts the ink in a strip of 36 pixel rows around the middle of one wheel row; `steps` is
// negative above the chosen row. In a picker 216 high, step -1 has its middle at 108 - 44 = 64, so
// the rows from 46 to 81 are read. The 4 points left out at the top and bottom of the 44 keep
// neighbouring rows out of the count. Window points are used directly as pixel positions, which
// holds at a screen scale of 1.
RowInk inkOfRow(UI::Image const& shot, UI::View const& picker, int steps, std::vector<int> const& columns)
{
    double middle = picker.convertPoint({ 0, picker.bounds().height() / 2 }, nullptr).y + steps * 44;
    RowInk ink;
    for (int y = int(middle - 18); y < int(middle + 18); ++y) {
        for (int x : columns) {
            auto c = shot.pixel(x, y);
            // The mean of the three channels sorts a pixel: below 0.5 is dark text, from 0.6 to
            // below 0.76 is pale text. The gap between the two counts as neither, and what is
            // lighter is taken as background.
            double light = (c.red + c.green + c.blue) / 3;
            ink.dark += light < 0.5;
            ink.pale += light >= 0.6 && light < 0.76;
        }
    }
    return ink;
}

// The columns inside a date picker's wheels, found by the band across their middle (above its
// text), a few pixels clear of each wheel's frame.
std::vector<int> wheelColumns(UI::Image const& shot, UI::View const& picker)
{
    auto origin = picker.convertPoint({ 0, picker.bounds().height() / 2 - 19 }, nullptr);
    std::vector<int> band;
    for (int x = int(origin.x); x < int(origin.x + picker.bounds().width()); ++x) {
        auto c = shot.pixel(x, int(origin.y));
        // Compares each channel with the band's colour, allowing about 5 steps of 255 either way.
        if (std::abs(c.red - 210 / 255.0) < 0.02 && std::abs(c.green - 220 / 255.0) < 0.02 && std::abs(c.blue - 245 / 255.0) < 0.02)
            band.push_back(x);
    }
    std::vector<int> columns;
    for (int x : band) {
        // Keeps a column when it and the four on each side of it belong to the band, nine in all.
        // A band from 100 to 199 gives 104 to 195, so the columns next to a wheel's frame drop
        // out. The result is in rising order, which the tap in the next test relies on when it
        // takes the first entry for the leftmost wheel.
        if (std::count_if(band.begin(), band.end(), [&](int other) { return std::abs(other - x) <= 4; }) == 9)
            columns.push_back(x);
    }
    return columns;
}

// Sets a picker up, takes a picture of the window and counts the ink on a row some steps from the
// chosen one. The pickers lie apart from each other, so one picture serves whichever of them the
// case names.
TEST_F(ControlsTest, PickerWheelsShowTheRowsAroundTheChosenOne)
{
    struct Source final : UI::PickerViewDataSource, UI::PickerViewDelegate {
        int numberOfComponentsInPickerView(UI::PickerView&) override { return 1; }
        int numberOfRowsInComponent(UI::PickerView&, int) override { return 5; }
        std::string titleForRow(UI::PickerView&, int row, int) override { return "Option " + std::to_string(row); }
    } source;
    auto values = std::make_shared<UI::PickerView>(UI::Rect { 10, 10, 320, 216 });
    values->setDataSource(&source);
    values->setDelegate(&source);
    root->addSubview(values);
    // Serves as the chosen date and, in some cases, as the maximum or minimum too, so that the
    // rows on one side of it lie past the limit.
    Foundation::Date const chosen { 1'700'000'000 };
    auto dates = std::make_shared<UI::DatePicker>(UI::Rect { 340, 10, 320, 216 });
    dates->setDatePickerMode(UI::DatePicker::Mode::Date);
    dates->setDate(chosen);
    root->addSubview(dates);
    auto countDown = std::make_shared<UI::DatePicker>(UI::Rect { 340, 240, 320, 216 });
    countDown->setDatePickerMode(UI::DatePicker::Mode::CountDownTimer);
    root->addSubview(countDown);

    enum class Shows { Text, Pale, Nothing };
    struct Case {
        char const* what;
        // Runs just before the case's picture is taken. The cases share the three pickers and
        // nothing is reset between them, so each sets or clears what it depends on. A new date
        // case must think of the limits the ones before it left behind.
        std::function<void()> set;
        UI::View* picker;
        int steps;
        Shows shows;
    };
    Case const cases[] = {
        { "the value above the chosen one", [&] { values->selectRow(2, 0); }, values.get(), -1, Shows::Text },
        { "two values below", [&] { values->selectRow(2, 0); }, values.get(), 2, Shows::Text },
        { "nothing above the first value", [&] { values->selectRow(0, 0); }, values.get(), -1, Shows::Nothing },
        { "nothing below the last value", [&] { values->selectRow(4, 0); }, values.get(), 1, Shows::Nothing },
        { "the earlier dates", [&] { dates->setMaximumDate(std::nullopt); }, dates.get(), -1, Shows::Text },
        { "the later dates", [&] { dates->setMaximumDate(std::nullopt); }, dates.get(), 1, Shows::Text },
        { "the later dates past the maximum, paler", [&] { dates->setMaximumDate(chosen); }, dates.get(), 1, Shows::Pale },
        { "the earlier dates past the minimum, paler", [&] { dates->setMaximumDate(std::nullopt); dates->setMinimumDate(chosen); }, dates.get(), -2, Shows::Pale },
        { "nothing before a count-down of none", [&] { countDown->setCountDownDuration(0); }, countDown.get(), -1, Shows::Nothing },
        { "the longer count-downs", [&] { countDown->setCountDownDuration(0); }, countDown.get(), 1, Shows::Text },
    };
    for (auto const& c : cases) {
        c.set();
        auto shot = driver.snapshot();
        ASSERT_TRUE(shot);
        std::vector<int> columns;
        // The value picker has a single wheel, so fixed columns 20 points in from its edges will
        // do. A date picker has several wheels with frames between them that would count as ink,
        // so its columns are looked up by the band.
        if (c.picker == values.get()) {
            int left = int(values->convertPoint({ 0, 0 }, nullptr).x);
            for (int x = left + 20; x < left + 300; ++x)
                columns.push_back(x);
        } else {
            columns = wheelColumns(*shot, *c.picker);
            // Without enough columns no ink would be found at all, and the cases that expect
            // nothing would pass without having looked.
            ASSERT_GT(columns.size(), 100u) << c.what;
        }
        auto ink = inkOfRow(*shot, *c.picker, c.steps, columns);
        // Text asks for dark pixels and leaves the pale count alone. Pale must have no dark pixel
        // whatever, which is what tells a value past the limit from an ordinary one, and an empty
        // row must have neither kind.
        switch (c.shows) {
        case Shows::Text: EXPECT_GT(ink.dark, 20) << c.what; break;
        case Shows::Pale: EXPECT_TRUE(ink.dark == 0 && ink.pale > 20) << c.what << ": " << ink.dark << " dark, " << ink.pale << " pale"; break;
        case Shows::Nothing: EXPECT_TRUE(ink.dark == 0 && ink.pale == 0) << c.what << ": " << ink.dark << " dark, " << ink.pale << " pale"; break;
        }
    }
    EXPECT_TRUE(driver.savePNG(screenshotPath("picker-wheels.png")));

    // A tap on a row shown two above the band turns the wheel to it.
    dates->setMinimumDate(std::nullopt);
    // The last date case left the minimum at this very date. Had it not been cleared, the tap on
    // an earlier row would end at the minimum again.
    dates->setDate(chosen);
    // A second picker that is never put on screen works out the expected date: its first wheel is
    // turned back by two in code, and the tapped picker must arrive at the same date.
    UI::DatePicker twin;
    twin.setDatePickerMode(UI::DatePicker::Mode::Date);
    twin.setDate(chosen);
    twin.turnWheel(0, -2);
    auto columns = wheelColumns(*driver.snapshot(), *dates);
    ASSERT_FALSE(columns.empty());
    // The picker's middle is at 108, and two rows of 44 above it give y = 20. The x comes from the
    // window's picture and is already a window position, so only the y is converted.
    driver.tapPoint({ double(columns.front() + 10), dates->convertPoint({ 0, 108 - 88 }, nullptr).y });
    EXPECT_EQ(dates->date().seconds, twin.date().seconds);
}

TEST_F(ControlsTest, TapOnATextPrefersTheControlKnownByIt)
{
    // A row's switch named after the row, and the same words as a plain title above everything.
    auto toggle = std::make_shared<UI::Switch>(UI::Rect { 200, 100, 0, 0 });
    toggle->setAccessibilityLabel("Sharing");
    root->addSubview(toggle);
    auto caption = std::make_shared<UI::Label>(UI::Rect { 10, 100, 180, 27 });
    caption->setText("Sharing");
    root->addSubview(caption);
    auto title = std::make_shared<UI::Label>(UI::Rect { 10, 10, 300, 44 });
    title->setText("Sharing");
    root->addSubview(title);
    // Three views answer to the same words, and the title was added last. The switch must still be
    // chosen, because it is the one a user could operate.
    ASSERT_TRUE(driver.tapText("Sharing"));
    EXPECT_TRUE(toggle->isOn());
    // Without a control of that name the front-most text is tapped, and the switch stays as it is.
    toggle->setAccessibilityLabel({});
    // The tap succeeds on one of the labels. The switch was on before, so a tap that reached it
    // would have turned it off.
    EXPECT_TRUE(driver.tapText("Sharing"));
    EXPECT_TRUE(toggle->isOn());
}

// Pages are as wide as the view, 400, so 1200 points of content make three of them with offsets 0,
// 400 and 800. A drag must end on one of these, whatever distance the finger went.
TEST_F(ControlsTest, PagingScrollViewSettlesOnAPage)
{
    struct Pages final : UI::ScrollViewDelegate {
        void scrollViewDidEndDecelerating(UI::ScrollView& s) override { settled.push_back(s.contentOffset().x); }
        std::vector<double> settled;
    } delegate;
    auto scroll = std::make_shared<UI::ScrollView>(UI::Rect { 0, 0, 400, 300 });
    scroll->setContentSize({ 1200, 300 });
    scroll->setPagingEnabled(true);
    scroll->setDelegate(&delegate);
    root->addSubview(scroll);
    // Worked out once, before anything has scrolled, so that all the drags begin at the same point
    // of the window.
    UI::Point start = scroll->convertPoint({ 300, 150 }, nullptr);
    driver.drag(start, { start.x - 120, start.y });
    // A drag of 120, or 0.3 of a page, is enough to turn it, while the 50 tried below, an eighth,
    // falls back. The offset is already final here; the delegate hears of the end of the movement
    // only after the wait.
    EXPECT_EQ(scroll->contentOffset().x, 400);
    driver.wait(0.5);
    EXPECT_EQ(delegate.settled, (std::vector<double> { 400 }));
    driver.drag(start, { start.x - 50, start.y }); // not far enough to turn the page
    EXPECT_EQ(scroll->contentOffset().x, 400);
    driver.drag(start, { start.x - 390, start.y });
    driver.drag(start, { start.x - 390, start.y }); // the last page stays the last
    // From 400 a drag of 390 settles on 800. That is the furthest offset, 1200 - 400, so the same
    // drag once more changes nothing.
    EXPECT_EQ(scroll->contentOffset().x, 800);
}

// The touch first belongs to the tile. Once the finger has moved far enough the scroll view takes
// it over: the tile is told that its touch is cancelled, and the end of the movement goes to the
// scroll view and not to the tile.
TEST_F(ControlsTest, DragThatStartsOnAPlainViewScrollsItsScrollView)
{
    struct Events final : UI::ScrollViewDelegate {
        void scrollViewWillBeginDragging(UI::ScrollView&) override { events.push_back("begin"); }
        void scrollViewDidEndDragging(UI::ScrollView&, bool decelerate) override { events.push_back(decelerate ? "end, decelerating" : "end"); }
        std::vector<std::string> events;
    } delegate;
    // A tile that takes a touch ending on it for a tap and does not pass the end on.
    struct Tile final : UI::View {
        using UI::View::View;
        void touchesEnded(UI::Touch const&) override { ++taps; }
        void touchesCancelled(UI::Touch const& touch) override
        {
            ++cancels;
            // Counted here and then handed to the base class, unlike the end of a touch, which the
            // tile keeps to itself.
            UI::View::touchesCancelled(touch);
        }
        int taps { 0 };
        int cancels { 0 };
    };
    auto scroll = std::make_shared<UI::ScrollView>(UI::Rect { 0, 0, 400, 300 });
    scroll->setContentSize({ 1200, 300 });
    scroll->setDelegate(&delegate);
    auto tile = std::make_shared<Tile>(UI::Rect { 100, 50, 200, 200 });
    scroll->addSubview(tile);
    root->addSubview(scroll);
    UI::Point start = tile->convertPoint({ 150, 100 }, nullptr);

    driver.drag(start, { start.x - 120, start.y });
    // Without paging the content follows the finger exactly, 120 points for 120. The delegate
    // hears a plain "end", as the drag leaves no movement to run out.
    EXPECT_EQ(scroll->contentOffset().x, 120);
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "begin", "end" }));
    EXPECT_EQ(tile->taps, 0) << "the end of a drag is no tap";
    EXPECT_EQ(tile->cancels, 1);

    scroll->setContentOffset({ 0, 0 });
    EXPECT_TRUE(driver.tap(tile.get()));
    EXPECT_EQ(tile->taps, 1);

    // A drag that is cut short still ends for the delegate.
    delegate.events.clear();
    auto& app = UI::Application::shared();
    // Sent phase by phase, because the drag has to finish with a cancelled touch. The move of 40
    // starts the drag, so the delegate has heard "begin" and must also get its "end", or it would
    // take the scroll view to be dragged for ever.
    app.sendTouch(start, UI::TouchPhase::Began);
    app.sendTouch({ start.x - 40, start.y }, UI::TouchPhase::Moved);
    app.sendTouch({ start.x - 60, start.y }, UI::TouchPhase::Cancelled);
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "begin", "end" }));
    EXPECT_FALSE(scroll->isDragging());
}

TEST_F(ControlsTest, TextViewTakesLinesAndReportsChanges)
{
    struct Changes final : UI::TextViewDelegate {
        void textViewDidChange(UI::TextView&) override { ++count; }
        int count { 0 };
    } delegate;
    auto text = std::make_shared<UI::TextView>(UI::Rect { 10, 10, 300, 100 });
    text->setDelegate(&delegate);
    root->addSubview(text);
    ASSERT_TRUE(driver.tap(text.get()));
    driver.type("Breathe in");
    // In a text view Return puts in a line break and editing goes on, so the next line can be
    // typed straight after it.
    driver.pressReturn();
    driver.type("Breathe out");
    EXPECT_EQ(text->text(), "Breathe in\nBreathe out");
    // One report for each of the three inputs, however many characters it brought: the first line,
    // the line break and the second line.
    EXPECT_EQ(delegate.count, 3);
}

// The label stands alone without a window, since measuring needs only its text, font and number of
// lines.
TEST_F(ControlsTest, LabelMeasuresWrappedText)
{
    UI::Label label({ 0, 0, 100, 20 });
    EXPECT_EQ(label.sizeThatFits({ 100, 0 }), (UI::Size { 0, 0 }));
    label.setText("A long text that wraps over several lines");
    label.setNumberOfLines(0);
    // Zero lines means as many as needed. The width given is the limit for wrapping, while the
    // height of 0 does not hold the result down.
    UI::Size wrapped = label.sizeThatFits({ 100, 0 });
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GE(wrapped.height, 3 * std::floor(label.font().lineHeight()));
    label.setNumberOfLines(1);
    // Held to one line the text cannot wrap, so the width it asks for goes past the 100 offered.
    EXPECT_GT(label.sizeThatFits({ 100, 0 }).width, 100);
    // Named fonts map onto installed families, bold and italic kept.
    auto font = UI::Font::fontWithName("Helvetica-BoldOblique", 14);
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_TRUE(font.isBold());
    EXPECT_TRUE(font.isItalic());
    EXPECT_EQ(UI::Font::fontWithName("Georgia", 14).family(), "DejaVu Serif");
    // A name that is not known gives the sans-serif family and no error.
    EXPECT_EQ(UI::Font::fontWithName("NoSuchFont", 14).family(), "DejaVu Sans");
}

// Gives each test an empty picture folder and sets it as the place where named images are looked
// up. The clean-up stands in `TearDown` because a failed ASSERT leaves the test body early, and a
// scale of 2 or a deleted resource folder would otherwise carry over to later tests.
class ImageTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("zelvo-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        UI::Image::setResourceFolder(folder.string());
    }
    void TearDown() override
    {
        UI::Image::setResourceFolder({});
        UI::Screen::setScale(1);
        std::filesystem::remove_all(folder);
        UITest::TearDown();
    }
    // Writes a square PNG of one colour, `size` pixels wide at scale 1. The name may lead into a
    // subfolder, which must already exist. A failed ASSERT in here ends this helper only; the test
    // that called it goes on.
    void writeSquare(std::string const& name, int size, UI::Color color)
    {
        auto image = UI::Painter::renderImage({ double(size), double(size) }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, double(size), double(size) }, color); });
        ASSERT_TRUE(image->writePNG((folder / name).string()));
    }
    std::filesystem::path folder;
};

// The sizes and colours tell which file was read: red for the plain icon, blue for its double-size
// version. On a screen of scale 1 the plain file is used, so the icon measures 10.
TEST_F(ImageTest, NamedImagesFollowTheDoubleScaleRuleAndMissingOnesAreNull)
{
    writeSquare("icon.png", 10, UI::Color::rgb(1, 0, 0));
    writeSquare("icon@2x.png", 20, UI::Color::rgb(0, 0, 1));
    writeSquare("only@2x.png", 30, UI::Color::rgb(0, 1, 0));
    auto icon = UI::Image::imageNamed("icon.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (UI::Size { 10, 10 }));
    EXPECT_EQ(UI::Image::imageNamed("icon"), icon); // no extension means png, and the cache answers
    auto only = UI::Image::imageNamed("only.png");
    ASSERT_TRUE(only);
    // With only the double-size file there, that one is used: its 30 pixels at scale 2 measure 15
    // points.
    EXPECT_EQ(only->size(), (UI::Size { 15, 15 }));
    EXPECT_EQ(only->scale(), 2);
    EXPECT_EQ(UI::Image::imageNamed("missing.png"), nullptr);
    EXPECT_EQ(UI::Image::imageNamed(""), nullptr);

    // The icon was loaded for scale 1 and is still in the cache, so the cache is emptied before
    // the same name is asked for at scale 2.
    UI::Image::clearCache();
    UI::Screen::setScale(2);
    auto sharp = UI::Image::imageNamed("icon.png");
    ASSERT_TRUE(sharp);
    // The size in points is the same as before, but 20 pixels now stand behind it, and the blue
    // shows that they come from the double-size file.
    EXPECT_EQ(sharp->size(), (UI::Size { 10, 10 }));
    EXPECT_EQ(sharp->pixelWidth(), 20);
    EXPECT_TRUE(near(sharp->pixel(5, 5), UI::Color::rgb(0, 0, 1)));
}

// Pictures that carry a text live in the language folders: the preferred language's, else English's;
// a picture at the root is the same for every language.
TEST_F(ImageTest, LocalizedPicturesFollowThePreferredLanguage)
{
    std::filesystem::create_directories(folder / "en.lproj");
    std::filesystem::create_directories(folder / "de.lproj");
    // Every file has a width of its own, so the width alone says which one was found. The German
    // folder also holds a "plain.png", 9 wide, to show that the 8 wide one at the root comes
    // first.
    writeSquare("en.lproj/title.png", 6, UI::Color::rgb(1, 0, 0));
    writeSquare("de.lproj/title.png", 7, UI::Color::rgb(0, 1, 0));
    writeSquare("de.lproj/plain.png", 9, UI::Color::rgb(0, 1, 0));
    writeSquare("plain.png", 8, UI::Color::rgb(0, 0, 1));
    struct Case {
        std::vector<std::string> languages;
        double titleSize;
    };
    // "de-CH" has no folder and falls back to "de"; "fr" has none either, so the next language in
    // the list is taken; "ru" ends at English. The cache is not cleared between the rounds, so a
    // title loaded for one language must not be given out for the next.
    for (auto const& c : { Case { { "de-CH" }, 7 }, Case { { "fr", "de" }, 7 }, Case { { "ru" }, 6 }, Case { { "de" }, 7 } }) {
        Foundation::Strings::setPreferredLanguages(c.languages);
        auto title = UI::Image::imageNamed("title.png");
        ASSERT_TRUE(title) << c.languages.front();
        EXPECT_EQ(title->size().width, c.titleSize) << c.languages.front();
        EXPECT_EQ(UI::Image::imageNamed("plain.png")->size().width, 8);
    }
    Foundation::Strings::setPreferredLanguages({});
    EXPECT_EQ(UI::Image::imageNamed("missing.png"), nullptr);
}

// A PNG under the name of a JPEG still loads, because the name's ending is not what decides.
// Contents that are no picture give null, from a file as well as from memory.
TEST_F(ImageTest, FormatComesFromTheBytesAndBrokenFilesGiveNull)
{
    writeSquare("real.png", 8, UI::Color::rgb(0, 1, 0));
    std::filesystem::copy_file(folder / "real.png", folder / "photo.jpg");
    auto image = UI::Image::imageNamed("photo.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (UI::Size { 8, 8 }));
    std::ofstream(folder / "broken.png") << "not an image";
    EXPECT_EQ(UI::Image::imageNamed("broken.png"), nullptr);
    EXPECT_EQ(UI::Image::imageWithData({ 1, 2, 3 }), nullptr);
    auto jpeg = image->encoded("jpeg", 90);
    ASSERT_FALSE(jpeg.empty());
    // A JPEG stream begins with the byte 0xff, which shows that the requested format was really
    // written. The colour is compared with some tolerance afterwards, as JPEG does not keep it
    // exactly.
    EXPECT_EQ(jpeg[0], 0xff);
    auto decoded = UI::Image::imageWithData(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(near(decoded->pixel(4, 4), UI::Color::rgb(0, 1, 0), 0.05));
}

TEST_F(ImageTest, WrittenPNGsDecodeToWhatCairosOwnWriterGives)
{
    // Every alpha from clear to opaque under several colours (premultiplied as cairo keeps them),
    // and an opaque picture like a window snapshot (written without alpha, as cairo does).
    auto translucent = UI::Image::create(256, 3);
    cairo_surface_t* surface = translucent->surface();
    // Cairo asks for a flush before its pixels are touched directly and for
    // `cairo_surface_mark_dirty` afterwards; otherwise it may go on working with what it held
    // before.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Column `a` has alpha `a`. Premultiplied colours may not exceed their alpha, so each channel
    // is worked out from it: for 200 the first row gets red 200, green 100 and blue 66. The second
    // row's blue of 1 is dropped at alpha 0 for the same reason, and the third row is white at
    // every alpha.
    for (uint32_t a = 0; a < 256; ++a) {
        auto at = [&](int y) -> uint32_t& { return reinterpret_cast<uint32_t*>(data + y * stride)[a]; };
        at(0) = (a << 24) | (a << 16) | ((a / 2) << 8) | (a / 3);
        at(1) = (a << 24) | ((a * 7 / 8) << 8) | 1u * (a > 0);
        at(2) = (a << 24) | (a << 16) | (a << 8) | a;
    }
    cairo_surface_mark_dirty(surface);
    auto opaque = UI::Painter::renderImage({ 33, 17 }, 1, [](UI::Painter& p) {
        for (int x = 0; x < 33; ++x)
            p.fillRect({ double(x), 0, 1, 17 }, UI::Color::rgb(x / 32.0, 0.5, 1 - x / 64.0));
    });

    for (UI::Image const* image : { translucent.get(), opaque.get() }) {
        auto ours = (folder / "ours.png").string();
        auto theirs = (folder / "theirs.png").string();
        ASSERT_TRUE(image->writePNG(ours));
        ASSERT_EQ(cairo_surface_write_to_png(image->surface(), theirs.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_t* a = cairo_image_surface_create_from_png(ours.c_str());
        cairo_surface_t* b = cairo_image_surface_create_from_png(theirs.c_str());
        // Cairo reports a file it cannot read through the surface's status and does not return
        // null, so the status is checked before the pixels are used.
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_format(a), cairo_image_surface_get_format(b));
        ASSERT_EQ(cairo_image_surface_get_width(a), image->pixelWidth());
        ASSERT_EQ(cairo_image_surface_get_height(a), image->pixelHeight());
        for (int y = 0; y < image->pixelHeight(); ++y) {
            // Goes row by row, each surface with its own stride, and compares the four bytes of
            // each pixel. Padding at the end of a row has no defined content and stays out.
            EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                          cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b), size_t(image->pixelWidth()) * 4),
                0)
                << "row " << y << " of a " << image->pixelWidth() << " pixel wide image";
        }
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    EXPECT_FALSE(translucent->writePNG((folder / "no-such-folder" / "x.png").string()));
}

// Reads the same bytes in two ways, from a file and from memory, and wants equal pixels. Then the
// file is cut to half its length and read again.
TEST_F(ImageTest, PictureFilesDecodeToThePixbufLoadersPixels)
{
    // JPEG, RGBA and RGB PNG files are decoded straight into the bitmap; each must equal the pixbuf
    // loader's reading of the same bytes. A file cut short goes to the pixbuf loader as before and
    // gives what that gives, without a crash.
    auto picture = UI::Painter::renderImage({ 67, 45 }, 1, [](UI::Painter& p) {
        for (int x = 0; x < 67; ++x)
            for (int y = 0; y < 45; y += 3)
                p.fillRect({ double(x), double(y), 1, 3 }, UI::Color::rgb((x * 7 % 67) / 66.0, y / 44.0, ((x + y) % 13) / 12.0, 0.2 + (x % 5) / 5.0));
    });
    auto opaque = UI::Painter::renderImage({ 31, 9 }, 1, [](UI::Painter& p) {
        for (int x = 0; x < 31; ++x)
            p.fillRect({ double(x), 0, 1, 9 }, UI::Color::rgb(x / 30.0, 0.25, 1 - x / 30.0));
    });
    // Goes through a file because `writePNG` stores a picture without transparency as plain RGB,
    // which is the third kind of file wanted here.
    ASSERT_TRUE(opaque->writePNG((folder / "opaque.png").string()));
    std::ifstream opaqueFile(folder / "opaque.png", std::ios::binary);
    Foundation::Data opaquePNG((std::istreambuf_iterator<char>(opaqueFile)), std::istreambuf_iterator<char>());
    struct Case {
        char const* name;
        Foundation::Data bytes;
        int width;
    };
    Case cases[] = {
        { "photo.jpg", picture->encoded("jpeg", 85), 67 },
        { "translucent.png", picture->encoded("png"), 67 },
        { "opaque-copy.png", opaquePNG, 31 },
    };
    auto same = [](UI::Image const& a, UI::Image const& b) {
        // The sizes are compared first, so the loops below never ask for a pixel outside the
        // second image.
        if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
            return false;
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x)
                if (!(a.pixel(x, y) == b.pixel(x, y)))
                    return false;
        return true;
    };
    for (auto const& c : cases) {
        ASSERT_GT(c.bytes.size(), 50u) << c.name;
        auto path = folder / c.name;
        // The stream is a temporary and closes at the end of this statement, so the whole file is
        // on disk before it is read back.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        auto fromFile = UI::Image::imageWithContentsOfFile(path.string());
        auto fromLoader = UI::Image::imageWithData(c.bytes);
        ASSERT_TRUE(fromFile) << c.name;
        ASSERT_TRUE(fromLoader) << c.name;
        EXPECT_EQ(fromFile->pixelWidth(), c.width) << c.name;
        EXPECT_TRUE(same(*fromFile, *fromLoader)) << c.name;
        // Done last, as it ruins the file; the bytes in `c` are untouched. A cut file may give no
        // image at all, but if there is one it must have the full width.
        std::filesystem::resize_file(path, c.bytes.size() / 2);
        auto cut = UI::Image::imageWithContentsOfFile(path.string());
        EXPECT_TRUE(!cut || cut->pixelWidth() == c.width) << c.name;
    }
}

TEST_F(ImageTest, StretchableImagesKeepTheirCaps)
{
    // A 21-pixel-wide image: red caps of 10 on the left, 10 on the right, a blue middle column.
    auto source = UI::Painter::renderImage({ 21, 4 }, 1, [](UI::Painter& p) {
        p.fillRect({ 0, 0, 21, 4 }, UI::Color::rgb(1, 0, 0));
        p.fillRect({ 10, 0, 1, 4 }, UI::Color::rgb(0, 0, 1));
    });
    // The 10 keeps ten columns at each end as they are, and the column between them fills the
    // rest. Drawn 100 wide, columns 0 to 9 and 90 to 99 are red caps and the 80 between them come
    // from the one blue column.
    auto stretchable = source->stretchableImage(10, 0);
    auto drawn = UI::Painter::renderImage({ 100, 4 }, 1, [&](UI::Painter& p) { p.drawImage(*stretchable, { 0, 0, 100, 4 }); });
    EXPECT_TRUE(near(drawn->pixel(5, 2), UI::Color::rgb(1, 0, 0)));
    EXPECT_TRUE(near(drawn->pixel(50, 2), UI::Color::rgb(0, 0, 1), 0.1));
    EXPECT_TRUE(near(drawn->pixel(95, 2), UI::Color::rgb(1, 0, 0)));
}

}

namespace {

// The bar passes on its text field's events: each change with the whole text so far, "tr" and then
// "tree", and Return as the search key. Editing ends because the delegate gives up the focus.
TEST_F(ControlsTest, SearchBarReportsTypingAndTheSearchKey)
{
    struct Recorder final : UI::SearchBarDelegate {
        void textDidChange(UI::SearchBar&, std::string const& text) override { texts.push_back(text); }
        void searchBarSearchButtonClicked(UI::SearchBar& bar) override
        {
            ++searches;
            bar.textField().resignFirstResponder();
        }
        std::vector<std::string> texts;
        int searches { 0 };
    } recorder;
    auto bar = std::make_shared<UI::SearchBar>(UI::Rect { 0, 0, 400, 44 });
    bar->setDelegate(&recorder);
    root->addSubview(bar);
    ASSERT_TRUE(driver.tap(&bar->textField()));
    driver.type("tr");
    driver.type("ee");
    driver.pressReturn();
    EXPECT_EQ(recorder.texts, (std::vector<std::string> { "tr", "tree" }));
    EXPECT_EQ(recorder.searches, 1);
    EXPECT_FALSE(bar->textField().isEditing());
    auto snapshot = bar->snapshotImage();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pixelWidth(), 400);
    // The bar is still under `root` when the local recorder goes, so the link to it is cut first.
    bar->setDelegate(nullptr);
}

}

TEST_F(ControlsTest, SwitchSaysOnAndOffInTheSystemLanguage)
{
    auto const kept = Foundation::Strings::preferredLanguages();
    auto toggle = std::make_shared<UI::Switch>(UI::Rect { 10, 10, 0, 0 });
    root->addSubview(toggle);
    struct Case {
        char const* language;
        char const* on;
        char const* off;
    };
    for (auto const& c : { Case { "en", "ON", "OFF" }, Case { "de", "EIN", "AUS" }, Case { "es", "SÍ", "NO" }, Case { "fr", "OUI", "NON" },
             Case { "it", "SÌ", "NO" }, Case { "ru", "ВКЛ", "ВЫКЛ" } }) {
        // The same switch is used in every round, so its word must follow the language now in
        // force and not the one it was made under.
        Foundation::Strings::setPreferredLanguages({ c.language });
        for (bool on : { true, false }) {
            toggle->setOn(on);
            EXPECT_EQ(toggle->displayText(), on ? c.on : c.off) << c.language;
            // The word stays clear of the knob: the track beside it is 59 points wide.
            EXPECT_LE(UI::Font::boldSystemFont(16).sizeOfText(toggle->displayText()).width, 59) << c.language;
        }
    }
    Foundation::Strings::setPreferredLanguages(kept);
}

// A date's wheels stand in the order the interface's language writes a date and name its month in
// that language; the month wheel turns the month wherever it stands. The count-down's units are the
// language's too. The desktop is English.
TEST_F(ControlsTest, DateWheelsFollowTheInterfaceLanguage)
{
    auto const kept = Foundation::Strings::preferredLanguages();
    // The locale stays American while the language changes below, which shows that the order of
    // the wheels comes from the language and not from the locale.
    Foundation::Locale::setCurrent("en_US");
    auto picker = std::make_shared<UI::DatePicker>(UI::Rect { 10, 10, 320, 216 });
    root->addSubview(picker);
    struct Case {
        char const* language;
        std::array<char const*, 3> wheels;
        int monthWheel;
        char const* nextMonth;
        char const* hours;
        char const* minutes;
    };
    Case const cases[] = {
        { "en", { "December", "15", "2026" }, 0, "January", "1 hr", "30 min" },
        { "de", { "15", "Dezember", "2026" }, 1, "Januar", "1 Std.", "30 Min." },
        { "ru", { "15", "декабря", "2026" }, 1, "января", "1 ч", "30 мин" },
        { "es", { "15", "diciembre", "2026" }, 1, "enero", "1 h", "30 min" },
        { "fr", { "15", "décembre", "2026" }, 1, "janvier", "1\u202Fh", "30\u00A0min" },
        { "it", { "15", "dicembre", "2026" }, 1, "gennaio", "1 h", "30 min" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.language);
        Foundation::Strings::setPreferredLanguages({ c.language });
        // Each round leaves the picker as a count-down, so the mode is set back before the date.
        picker->setDatePickerMode(UI::DatePicker::Mode::Date);
        picker->setDate(Foundation::Calendar().date(2026, 12, 15, 12));
        for (int wheel = 0; wheel < 3; ++wheel)
            EXPECT_EQ(picker->wheelText(wheel), c.wheels[size_t(wheel)]) << wheel;
        // One step on from December is January, and the year must move with it: 15 December 2026
        // becomes 15 January 2027. This holds whether the month is the first wheel, as in English,
        // or the second.
        picker->turnWheel(c.monthWheel, 1);
        EXPECT_EQ(picker->wheelText(c.monthWheel), c.nextMonth);
        EXPECT_EQ(Foundation::Calendar().components(picker->date()).year, 2027);
        picker->setDatePickerMode(UI::DatePicker::Mode::CountDownTimer);
        picker->setCountDownDuration(90 * 60);
        EXPECT_EQ(picker->wheelText(0), c.hours);
        EXPECT_EQ(picker->wheelText(1), c.minutes);
    }
    Foundation::Locale::setCurrent({});
    Foundation::Strings::setPreferredLanguages(kept);
}

TEST_F(ControlsTest, SecureFieldShowsWholeDotsOnly)
{
    // A password longer than its field shows the dots of its last characters, none cut at the
    // field's edge, whichever side the field aligns its text to and however wide the field is.
    for (auto alignment : { UI::TextAlignment::Right, UI::TextAlignment::Left }) {
        // Each extra point of width moves the place where the row of dots meets the edge. Trying
        // 25 widths in a row catches a dot that would be cut at some of them and fit at others.
        for (int width = 100; width <= 124; ++width) {
            auto field = std::make_shared<UI::TextField>(UI::Rect { 0, 0, double(width), 31 });
            field->setFont(UI::Font::systemFont(17));
            field->setTextColor(UI::Color::black());
            field->setTextAlignment(alignment);
            field->setSecureTextEntry(true);
            field->setText("lotus-41-tree-pose");
            // Drawn straight into a clear image without a window, so a pixel's alpha tells ink
            // from empty ground.
            auto image = UI::Painter::renderImage({ double(width), 31 }, 1, [&](UI::Painter& painter) { field->drawHierarchy(painter); });
            ASSERT_TRUE(image);
            // Without a border the text reaches the field's edges; ink in the first or last column
            // would be a dot cut in half.
            int leftmost = width, rightmost = -1;
            // The bounds start out crossed, `width` and -1. If nothing is drawn they stay so, and
            // the last check below fails on the negative distance.
            for (int y = 0; y < 31; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (image->pixel(x, y).alpha > 0.3) {
                        leftmost = std::min(leftmost, x);
                        rightmost = std::max(rightmost, x);
                    }
                }
            }
            EXPECT_GT(leftmost, 0) << width;
            EXPECT_LT(rightmost, width - 1) << width;
            // With whole dots only, a little room may be left at the edges, but less than 30
            // points together. Dropping too many dots would also keep the edges clear, and this
            // check rules that out.
            EXPECT_GT(rightmost - leftmost, width - 30) << width << ": the field is filled with dots";
        }
    }
}

TEST_F(ControlsTest, ALongValueShowsItsStartWhileNotEdited)
{
    // A right-aligned value wider than its field reads from its start, as a left-aligned one does,
    // and a short one keeps its alignment.
    auto draw = [](UI::TextAlignment alignment, std::string const& text) {
        auto field = std::make_shared<UI::TextField>(UI::Rect { 0, 0, 120, 31 });
        field->setFont(UI::Font::systemFont(17));
        field->setTextColor(UI::Color::black());
        field->setTextAlignment(alignment);
        field->setText(text);
        return UI::Painter::renderImage({ 120, 31 }, 1, [&](UI::Painter& painter) { field->drawHierarchy(painter); });
    };
    // Compares alpha alone. The text is black on clear ground, so its shape and place are fully in
    // the alpha.
    auto same = [](auto const& a, auto const& b) {
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 120; ++x)
                if (a->pixel(x, y).alpha != b->pixel(x, y).alpha)
                    return false;
        return true;
    };
    std::string const longName = "Maximiliane-Theodora-Wilhelmina";
    auto right = draw(UI::TextAlignment::Right, longName), left = draw(UI::TextAlignment::Left, longName);
    ASSERT_TRUE(right && left);
    EXPECT_TRUE(same(right, left));
    // The short name must come out differently for the two alignments. This also shows that the
    // comparison above did not succeed merely because both pictures were empty.
    auto shortRight = draw(UI::TextAlignment::Right, "Anna"), shortLeft = draw(UI::TextAlignment::Left, "Anna");
    ASSERT_TRUE(shortRight && shortLeft);
    EXPECT_FALSE(same(shortRight, shortLeft));
}
