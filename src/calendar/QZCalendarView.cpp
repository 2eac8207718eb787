/*
 * Paints the calendar's header and manages the grid of days, a separate view inside a clipping
 * container. The middle slot of m_deck is the shown month: a move builds a new grid, puts it in
 * that slot at once and slides it in, while the old grid waits in an outer slot until
 * animationStopped takes it out of the container. Arrow taps and touches on greyed cells both go
 * through moveCalendarMonths, then select a day in the new grid and tell the delegate. m_sliding
 * stays set for the whole slide, and moves and grid reports are refused until it is cleared.
 */
#include "QZCalendarView.h"

#include <ZelvoMediaPlayer.h>
#include <foundation/Strings.h>
#include <helpers/QZCategory.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/Painter.h>

#include <cstdlib>

namespace {

constexpr std::array<char const*, 7> WeekdayKeys { "SundayCutted", "MondayCutted", "TuesdayCutted", "WednesdayCutted",
    "ThursdayCutted", "FridayCutted", "SaturdayCutted" };

// The shadow's top lies this far above the grid's bottom.
constexpr double ShadowRise = 132;

}

// The order of the steps matters: initialLoad reads m_currentMonth, fills m_container and takes
// the shadow picture's size, so these must be ready first. It also asks the delegate for marks, so
// the delegate is called with a control still being built, whose currentMonthView() is null.
QZCalendarView::QZCalendarView(UI::Rect frame, QZCalendarViewDelegate* delegate)
    : UI::View(frame)
    , m_delegate(delegate)
{
    setBackgroundColor(UI::Color::clear());
    setOpaque(false);
    // The control has its own width; the height follows the grid (initialLoad).
    setFrame({ frame.x(), frame.y(), Width, HeaderHeight });

    // The title runs from 55 points after the left edge to 55 points before the right edge of the
    // control's own width.
    m_titleLabel = std::make_shared<UI::Label>(UI::Rect { 55, 0, Width - 110, 40 });
    m_titleLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_titleLabel->setFont(UI::Font::boldSystemFont(20));
    m_titleLabel->setNumberOfLines(1);
    m_titleLabel->setTextAlignment(UI::TextAlignment::Center);
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setTextColor(UI::Color::rgb255(255, 162, 0));
    m_titleLabel->setShadow(UI::Color::rgb255(122, 0, 51), { 0, -1 });
    addSubview(m_titleLabel);

    m_currentMonth = QZCategory::firstOfCurrentMonth();
    setMonthString(QZCategory::monthYearString(m_currentMonth));

    loadButtons();

    m_container = std::make_shared<UI::ScrollView>(UI::Rect { 0, HeaderHeight, Width, 0 });
    m_container->setScrollEnabled(false);
    m_container->setBackgroundColor(UI::Color::clear());
    m_container->setOpaque(false);
    // A new grid starts outside the container's bounds; without clipping it would show over the
    // header or below the control before it slides in.
    m_container->setClipsToBounds(true);
    m_container->setShowsHorizontalScrollIndicator(false);
    m_container->setShowsVerticalScrollIndicator(false);
    addSubview(m_container);

    auto shadow = UI::Image::imageNamed("calendar_shadow.png");
    m_shadowImageView = std::make_shared<UI::ImageView>(shadow);
    // The shadow lies above the grid, so it must let touches through to the cells.
    m_shadowImageView->setUserInteractionEnabled(false);

    initialLoad();
    addSubview(m_shadowImageView);
}

void QZCalendarView::loadButtons()
{
    auto make = [this](char const* image, UI::Rect frame, int direction) {
        auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom, frame);
        button->setImage(UI::Image::imageNamed(image));
        // The arrow keeps to the title's height, above the weekday names.
        button->setContentVerticalAlignment(UI::Control::ContentVerticalAlignment::Top);
        // A button whose control is gone no longer has it as its superview.
        button->addTarget(UI::Control::TouchUpInside, [this, direction](UI::Control& sender) {
            if (sender.superview() == this)
                arrowTapped(direction);
        });
        addSubview(button);
        return button;
    };
    m_leftButton = make("calendar_arrow_left.png", { 10, 0, 44, 42 }, -1);
    m_rightButton = make("calendar_arrow_right.png", { 264, 0, 44, 42 }, 1);
    m_leftButton->setAccessibilityLabel(Foundation::Strings::localized("PreviousButtonTitle"));
    m_rightButton->setAccessibilityLabel(Foundation::Strings::localized("NextButtonTitle"));
}

std::vector<int> QZCalendarView::marksFor(Foundation::Date month)
{
    return m_delegate ? m_delegate->calendarViewMarksForDaysInMonth(*this, month) : std::vector<int> {};
}

// Sets the frame directly and not through setGridHeight, so the delegate gets no height report
// from the constructor.
void QZCalendarView::initialLoad()
{
    auto now = Foundation::Date::now();
    auto monthView = std::make_shared<QZCalendarMonthView>(UI::Rect { 0, 0, Width, 0 }, m_currentMonth,
        QZCategory::isSameMonth(now, m_currentMonth) ? QZCategory::dayNumber(now) : -1, marksFor(m_currentMonth));
    monthView->setDelegate(this);
    // The outer slots get empty views instead of null pointers, because a move calls superview()
    // and frame() on them without a null test.
    m_deck = { std::make_shared<UI::View>(), monthView, std::make_shared<UI::View>() };
    m_container->addSubview(monthView);
    double gridHeight = monthView->gridHeight();
    m_container->setFrame({ 0, HeaderHeight, Width, gridHeight });
    auto f = frame();
    setFrame({ f.x(), f.y(), Width, gridHeight + HeaderHeight });
    auto shadowSize = m_shadowImageView->image() ? m_shadowImageView->image()->size() : UI::Size {};
    m_shadowImageView->setFrame({ 0, gridHeight - ShadowRise, shadowSize.width, shadowSize.height });
}

void QZCalendarView::setMonthString(std::string text)
{
    m_titleLabel->setText(std::move(text));
    setNeedsDisplay();
}

QZCalendarMonthView* QZCalendarView::currentMonthView() const
{
    return dynamic_cast<QZCalendarMonthView*>(m_deck[1].get());
}

void QZCalendarView::reloadMarks()
{
    auto* monthView = currentMonthView();
    if (!monthView)
        return;
    monthView->setMarks(marksFor(m_currentMonth));
    monthView->buildGrid();
}

void QZCalendarView::setGridHeight(double gridHeight)
{
    auto f = frame();
    double height = gridHeight + HeaderHeight;
    if (f.height() == height)
        return;
    setFrame({ f.x(), f.y(), f.width(), height });
    if (m_delegate)
        m_delegate->calendarViewDidChangeHeight(*this);
}

void QZCalendarView::moveCalendarMonthsDown()
{
    moveCalendarMonths(-1);
}

void QZCalendarView::moveCalendarMonthsUp()
{
    moveCalendarMonths(1);
}

// The direction is -1 for the previous month and 1 for the next. On return the slide has yet to
// end, but the deck, the title and m_currentMonth already stand for the new month, so callers can
// select a day in it directly.
void QZCalendarView::moveCalendarMonths(int direction)
{
    auto current = std::dynamic_pointer_cast<QZCalendarMonthView>(m_deck[1]);
    if (m_sliding || !current)
        return;
    // Set before the delegate is asked for marks, so a move started from that callback is refused.
    m_sliding = true;
    setUserInteractionEnabled(false);

    auto toFront = [this](std::shared_ptr<UI::View> const& view) {
        if (view->superview() == m_container.get())
            m_container->bringSubviewToFront(view.get());
    };
    auto toBack = [this](std::shared_ptr<UI::View> const& view) {
        if (view->superview() == m_container.get())
            m_container->sendSubviewToBack(view.get());
    };
    // Keeps the current grid on top. The new one goes in below it, at index 0, and comes into view
    // as the old one fades.
    if (direction < 0) {
        toFront(m_deck[0]);
        toFront(m_deck[1]);
        toBack(m_deck[2]);
    } else {
        toFront(m_deck[2]);
        toFront(m_deck[1]);
        toBack(m_deck[0]);
    }

    // Counted from the shown grid, not from m_currentMonth, because setCurrentMonth can change
    // that member without changing the grid.
    auto month = QZCategory::firstOfMonth(current->firstDate(), direction);
    setMonthString(QZCategory::monthYearString(month));
    auto marks = marksFor(month);
    auto now = Foundation::Date::now();
    int today = QZCategory::isSameMonth(now, month) ? QZCategory::dayNumber(now) : -1;
    auto incoming = std::make_shared<QZCalendarMonthView>(UI::Rect { 0, 0, Width, 0 }, month, today, std::move(marks));
    incoming->setDelegate(this);
    m_container->insertSubview(incoming, 0);

    // The grids overlap by the row of days they share; when the lower grid's month starts on a
    // Sunday they share none, and the new grid lies a full row further out.
    double top;
    // The outgoing grid takes the slot on the side it leaves by: slot 2 when going back, slot 0
    // when going forward. For a row height H and lines() of 4 in the new grid, going back places
    // it at -4H, or at -5H when the current month starts on a Sunday.
    if (direction < 0) {
        m_deck = { m_deck[2], incoming, current };
        top = -QZCalendarDayView::Height * incoming->lines() - (current->firstWeekday() == 1 ? QZCalendarDayView::Height : 0);
    } else {
        m_deck = { current, incoming, m_deck[0] };
        top = QZCalendarDayView::Height * current->lines() + (incoming->firstWeekday() == 1 ? QZCalendarDayView::Height : 0);
    }
    incoming->setFrame({ 0, top, Width, incoming->gridHeight() });

    double gridHeight = incoming->gridHeight();
    // The animation holds copies of the shared pointers instead of this, so the views last through
    // the slide even if the control goes away; the end handler then finds no control and does
    // nothing.
    auto deck = m_deck;
    auto container = m_container;
    auto shadow = m_shadowImageView;
    std::weak_ptr<UI::View> weakSelf = weak_from_this();
    UI::View::animate(
        SlideDuration, SlideDelay,
        [deck, container, shadow, current, top, gridHeight] {
            // Subtracting top moves the deck as one: with top at -4H the new grid goes from -4H to
            // 0 and the old one from 0 to 4H.
            for (auto const& view : deck) {
                auto f = view->frame();
                view->setFrame({ f.x(), f.y() - top, f.width(), f.height() });
            }
            auto c = container->frame();
            container->setFrame({ c.x(), c.y(), c.width(), gridHeight });
            auto s = shadow->frame();
            shadow->setFrame({ s.x(), gridHeight - ShadowRise, s.width(), s.height() });
            current->setAlpha(0);
        },
        [weakSelf](bool) {
            if (auto self = std::dynamic_pointer_cast<QZCalendarView>(weakSelf.lock()))
                self->animationStopped();
        });

    setGridHeight(gridHeight);
    setNeedsDisplay();
    m_currentMonth = month;
}

// Undoes the lock set by moveCalendarMonths; without it the control would go on refusing moves and
// touches. The outer views leave the container but stay in the deck as spares.
void QZCalendarView::animationStopped()
{
    if (m_deck[1]->superview() == m_container.get())
        m_container->bringSubviewToFront(m_deck[1].get());
    for (size_t i : { size_t(0), size_t(2) }) {
        m_deck[i]->setAlpha(1);
        m_deck[i]->removeFromSuperview();
    }
    m_sliding = false;
    setUserInteractionEnabled(true);
}

void QZCalendarView::arrowTapped(int direction)
{
    // The strong pointer keeps the control alive to the end of the method, even if a delegate
    // callback drops its last other owner. A control that no shared_ptr owns ignores the tap.
    auto self = weak_from_this().lock();
    if (!self || m_sliding)
        return;
    ZelvoMediaPlayer::player().playTap();
    moveCalendarMonths(direction);
    if (auto* monthView = currentMonthView())
        monthView->selectDay(1);
    if (m_delegate)
        m_delegate->calendarViewDateWasChanged(*this, "1", m_currentMonth);
}

void QZCalendarView::leftButtonTapped()
{
    arrowTapped(-1);
}

void QZCalendarView::rightButtonTapped()
{
    arrowTapped(1);
}

void QZCalendarView::calendarMonthDateWasSelected(QZCalendarMonthView& monthView, std::string const& value)
{
    // Drops reports made during a slide or by a grid that is no longer the shown one.
    if (m_sliding || &monthView != currentMonthView())
        return;
    if (m_delegate)
        m_delegate->calendarViewDateWasSelected(*this, value, monthView.firstDate());
}

void QZCalendarView::calendarMonthPreviousMonthDayWasSelected(QZCalendarMonthView& monthView, std::string const& value)
{
    monthDayTapped(monthView, value, -1);
}

void QZCalendarView::calendarMonthNextMonthDayWasSelected(QZCalendarMonthView& monthView, std::string const& value)
{
    monthDayTapped(monthView, value, 1);
}

void QZCalendarView::monthDayTapped(QZCalendarMonthView& monthView, std::string const& value, int direction)
{
    if (m_sliding || &monthView != currentMonthView())
        return;
    moveCalendarMonths(direction);
    // atoi stops at the slash, so the folded cell "1/8" selects day 1, while the delegate still
    // gets the whole "1/8".
    if (auto* current = currentMonthView())
        current->selectDay(std::atoi(value.c_str()));
    if (m_delegate)
        m_delegate->calendarViewDateWasChanged(*this, value, m_currentMonth);
}

// The header: the bar picture, then the weekday names from Sunday to Saturday.
void QZCalendarView::draw(UI::Painter& painter, UI::Rect const&)
{
    if (auto bar = UI::Image::imageNamed("calendar_topbar.png"))
        painter.drawImage(*bar, { 0, 0, bar->size().width, bar->size().height });
    auto font = UI::Font::boldSystemFont(11);
    for (size_t i = 0; i < WeekdayKeys.size(); ++i) {
        // Column i starts at i day widths, which keeps the names in step with the day cells; the
        // text box runs from y 31 to 41, inside the 44-point header.
        painter.drawText(Foundation::Strings::localized(WeekdayKeys[i], "Localizable"), font, UI::Color::white(),
            { QZCalendarDayView::Width * double(i), 31, 45, 10 }, UI::TextAlignment::Center);
    }
}
