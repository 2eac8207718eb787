/*
 * Keeps one date and one count-down length and shows them as two or three wheels, depending on the
 * mode. Taps and scrolling are both turned into a wheel index and a number of steps for
 * turnWheel(), which stores the result within the limits and sends ValueChanged. turned() works
 * out a value without storing it, so drawing uses it for the neighbouring rows too. Date
 * arithmetic goes through local calendar fields, where mktime carries any overflow. The setters
 * store and redraw but send no event.
 */
#include "DatePicker.h"

#include "Painter.h"
#include "PickerWheel.h"

#include <foundation/Calendar.h>
#include <foundation/Locale.h>
#include <foundation/NumberFormatter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

namespace UI {

namespace {

std::tm localParts(Foundation::Date date)
{
    // Rounds down rather than towards zero, so a time before the epoch falls in the right second:
    // -0.5 becomes second -1 with a fraction of 0.5.
    std::time_t t = static_cast<std::time_t>(std::floor(date.seconds));
    std::tm parts {};
    localtime_r(&t, &parts);
    return parts;
}

// The fields may be out of range: mktime normalises them, so hour 25 becomes 1 o'clock on the next
// day. The fraction of a second, which tm cannot hold, is added back.
Foundation::Date fromParts(std::tm parts, double fraction)
{
    // Lets mktime decide whether daylight saving applies, since the changed date may lie on the
    // other side of a switch.
    parts.tm_isdst = -1;
    return { double(std::mktime(&parts)) + fraction };
}

enum class Field { Month, Day, Year };

// 23 hours and 59 minutes, the most the two count-down wheels can show.
constexpr double MaximumCountDown = 23 * 3600.0 + 59 * 60;

// The date wheels in the order the interface's language writes a date: month, day, year in English,
// day, month, year in German and Russian.
std::array<Field, 3> dateOrder()
{
    // Only the first position of each field matters: "d. MMMM y" has d at 0, M at 3 and y at 8,
    // which gives day, month, year.
    auto pattern = Foundation::Calendar::bestPattern("yMMMMd", Foundation::Locale::interface());
    std::array<std::pair<size_t, Field>, 3> found { std::pair { std::string::npos, Field::Month }, { std::string::npos, Field::Day },
        { std::string::npos, Field::Year } };
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // Text between quotes is literal, so the d of 'de' is not taken for a day. A doubled quote
        // flips the flag twice and changes nothing.
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == 'M' || c == 'L') && found[0].first == std::string::npos)
            found[0].first = i;
        else if (!quoted && c == 'd' && found[1].first == std::string::npos)
            found[1].first = i;
        else if (!quoted && c == 'y' && found[2].first == std::string::npos)
            found[2].first = i;
    }
    // A pattern lacking one of the fields falls back to the English order, so there are always
    // three distinct wheels.
    for (auto const& entry : found) {
        if (entry.first == std::string::npos)
            return { Field::Month, Field::Day, Field::Year };
    }
    std::sort(found.begin(), found.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    return { found[0].second, found[1].second, found[2].second };
}

}

DatePicker::DatePicker(Rect frame)
    : Control(frame.isEmpty() ? Rect { frame.origin, { 320, 216 } } : frame)
    , m_date(Foundation::Date::now())
{
    setBackgroundColor(Color::white(0.95));
}

void DatePicker::setDatePickerMode(Mode mode)
{
    m_mode = mode;
    setNeedsDisplay();
}

bool DatePicker::withinLimits(Foundation::Date date) const
{
    // Both limits are inclusive, and an unset one lets everything pass.
    return !(m_minimum && date < *m_minimum) && !(m_maximum && date > *m_maximum);
}

// The maximum is applied last, so it wins if the limits are set the wrong way round.
Foundation::Date DatePicker::clamp(Foundation::Date date) const
{
    if (m_minimum && date < *m_minimum)
        date = *m_minimum;
    if (m_maximum && date > *m_maximum)
        date = *m_maximum;
    return date;
}

void DatePicker::setDate(Foundation::Date date, bool)
{
    m_date = clamp(date);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<Foundation::Date> date)
{
    m_minimum = date;
    m_date = clamp(m_date);
    setNeedsDisplay();
}

void DatePicker::setMaximumDate(std::optional<Foundation::Date> date)
{
    m_maximum = date;
    m_date = clamp(m_date);
    setNeedsDisplay();
}

void DatePicker::setMinuteInterval(int minutes)
{
    // Only divisors of 60 up to 30 are taken, so that the steps fit an hour evenly: 15 is kept,
    // while 7 and 45 become 1. The date itself is not rounded here.
    m_minuteInterval = minutes >= 1 && minutes <= 30 && 60 % minutes == 0 ? minutes : 1;
}

void DatePicker::setCountDownDuration(double seconds)
{
    // Cut down to a whole minute, then held between the ends: 3725 seconds become 3720.
    m_countDown = std::clamp(std::floor(seconds / 60) * 60, 0.0, MaximumCountDown);
    setNeedsDisplay();
}

int DatePicker::numberOfWheels() const
{
    switch (m_mode) {
    case Mode::Time: return 2;
    case Mode::Date: return 3;
    case Mode::DateAndTime: return 3;
    case Mode::CountDownTimer: return 2;
    }
    return 0;
}

std::string DatePicker::wheelText(int wheel) const
{
    return textOf(wheel, { m_date, m_countDown });
}

// Formats any value, not just the stored one, so draw() can label rows the wheel has not reached.
// A count-down of 3720 seconds is 62 minutes, shown as 1 hour and 2 minutes.
std::string DatePicker::textOf(int wheel, Value const& value) const
{
    char buffer[64];
    // Names of months and days, their order and the units are the interface language's.
    auto locale = Foundation::Locale::interface();
    if (m_mode == Mode::CountDownTimer) {
        int total = int(value.countDown / 60);
        using Unit = Foundation::NumberFormatter::Unit;
        return Foundation::NumberFormatter::amount(wheel == 0 ? total / 60 : total % 60, wheel == 0 ? Unit::Hour : Unit::Minute, locale);
    }
    std::tm p = localParts(value.date);
    if (m_mode == Mode::Date) {
        if (wheel < 0 || wheel > 2)
            return {};
        switch (dateOrder()[size_t(wheel)]) {
        case Field::Month:
            // The month as it stands in a written date ("Dezember", "декабря").
            return Foundation::Calendar().format(value.date, "MMMM", locale);
        case Field::Day:
            std::snprintf(buffer, sizeof buffer, "%d", p.tm_mday);
            return buffer;
        case Field::Year:
            std::snprintf(buffer, sizeof buffer, "%d", p.tm_year + 1900);
            return buffer;
        }
    }
    // Index of the hour wheel, which moves one to the right when a day wheel stands before it; the
    // wheel after it shows minutes.
    int first = m_mode == Mode::DateAndTime ? 1 : 0;
    if (m_mode == Mode::DateAndTime && wheel == 0)
        return Foundation::Calendar().formatSkeleton(value.date, "MMMEd", locale);
    std::snprintf(buffer, sizeof buffer, "%02d", wheel == first ? p.tm_hour : p.tm_min);
    return buffer;
}

// Changes nothing in the picker. Date limits are not applied, so that draw() can show such rows
// paler and turnWheel() can clamp.
std::optional<DatePicker::Value> DatePicker::turned(int wheel, int steps) const
{
    if (wheel < 0 || wheel >= numberOfWheels())
        return std::nullopt;
    if (m_mode == Mode::CountDownTimer) {
        double seconds = m_countDown + steps * (wheel == 0 ? 3600.0 : 60.0 * m_minuteInterval);
        if (seconds < 0 || seconds > MaximumCountDown)
            return std::nullopt;
        return Value { m_date, seconds };
    }
    std::tm p = localParts(m_date);
    // Set aside because the calendar fields hold whole seconds only, and put back by fromParts().
    double fraction = m_date.seconds - std::floor(m_date.seconds);
    if (m_mode == Mode::Date) {
        switch (dateOrder()[size_t(wheel)]) {
        case Field::Month: p.tm_mon += steps; break;
        case Field::Day: p.tm_mday += steps; break;
        case Field::Year: p.tm_year += steps; break;
        }
    } else {
        // The minute is first cut down to its interval: with 15, one step from 37 gives (2 + 1) *
        // 15 = 45, and one from 50 gives 60, which mktime carries into the next hour.
        int first = m_mode == Mode::DateAndTime ? 1 : 0;
        if (m_mode == Mode::DateAndTime && wheel == 0)
            p.tm_mday += steps;
        else if (wheel == first)
            p.tm_hour += steps;
        else
            p.tm_min = (p.tm_min / m_minuteInterval + steps) * m_minuteInterval;
    }
    return Value { fromParts(p, fraction), m_countDown };
}

void DatePicker::turnWheel(int wheel, int steps)
{
    // Zero steps end here, so a scroll that has not yet made a whole row sends no ValueChanged.
    if (wheel < 0 || wheel >= numberOfWheels() || steps == 0)
        return;
    if (m_mode == Mode::CountDownTimer) {
        // Past either end the count-down stops at it.
        setCountDownDuration(m_countDown + steps * (wheel == 0 ? 3600.0 : 60.0 * m_minuteInterval));
        sendActionsForControlEvents(ValueChanged);
        return;
    }
    // turned() returns nothing only for a bad wheel index or a count-down, both handled above, so
    // the result can be dereferenced.
    m_date = clamp(turned(wheel, steps)->date);
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged);
}

// The month's name (or the day's date beside a time) takes a wheel twice as wide as a number's.
double DatePicker::wheelWeight(int wheel) const
{
    if (m_mode == Mode::Date && wheel >= 0 && wheel < 3)
        return dateOrder()[size_t(wheel)] == Field::Month ? 2 : 1;
    if (m_mode == Mode::DateAndTime && wheel == 0)
        return 2;
    return 1;
}

// Shares the width out by weight. For a frame 320 wide in the order month, day, year, the inner
// 300 is split into four units of 75: the wheels start at 10, 160 and 235 and are 150, 75 and 75
// wide.
Rect DatePicker::wheelRect(int wheel) const
{
    Rect b = bounds().insetBy(10, 10);
    double total = 0;
    double before = 0;
    for (int i = 0; i < numberOfWheels(); ++i) {
        if (i < wheel)
            before += wheelWeight(i);
        total += wheelWeight(i);
    }
    double unit = total > 0 ? b.width() / total : b.width();
    return { b.x() + before * unit, b.y(), wheelWeight(wheel) * unit, b.height() };
}

void DatePicker::tapped(Point point)
{
    for (int i = 0; i < numberOfWheels(); ++i) {
        Rect r = wheelRect(i);
        // The right edge belongs to the next wheel, so a point on a border turns just one. Taps
        // left or right of all wheels do nothing.
        if (point.x >= r.x() && point.x < r.maxX()) {
            turnWheel(i, PickerWheel::stepsAt(r, point.y));
            return;
        }
    }
}

bool DatePicker::scrollWheel(Point location, double, double dy)
{
    if (!isEnabled() || dy == 0)
        return false;
    for (int i = 0; i < numberOfWheels(); ++i) {
        Rect r = wheelRect(i);
        if (location.x < r.x() || location.x >= r.maxX())
            continue;
        // Travel left over from another wheel must not count towards this one.
        if (i != m_wheelTurned)
            m_wheelTravel = 0;
        m_wheelTurned = i;
        m_wheelTravel += dy;
        // Truncation works alike in both directions and the remainder is kept: travel of 2.5 steps
        // turns two rows and leaves half a step for the next event.
        int rows = int(std::trunc(m_wheelTravel / WheelStep));
        m_wheelTravel -= rows * WheelStep;
        turnWheel(i, rows);
        return true;
    }
    return false;
}

void DatePicker::draw(Painter& painter, Rect const&)
{
    for (int i = 0; i < numberOfWheels(); ++i) {
        PickerWheel::draw(painter, wheelRect(i).insetBy(2, 0), [&](int steps) -> std::optional<PickerWheel::Row> {
            // The chosen row uses the stored value as it is: turned() with zero steps would cut
            // the minute to its interval, showing 37 as 30 with an interval of 15.
            auto value = steps == 0 ? std::optional<Value>(Value { m_date, m_countDown }) : turned(i, steps);
            if (!value)
                return std::nullopt;
            // The flag says whether the row is within the limits; the minimum and maximum dates
            // have no bearing on a count-down.
            return PickerWheel::Row { textOf(i, *value), m_mode == Mode::CountDownTimer || withinLimits(value->date) };
        }, TextAlignment::Center, Color::rgb255(210, 220, 245));
    }
}

void DatePicker::describeDetails(std::string& line) const
{
    Control::describeDetails(line);
    // Adds each wheel's text in brackets from left to right, such as " [07] [30]" in the time
    // mode.
    for (int i = 0; i < numberOfWheels(); ++i)
        line += " [" + wheelText(i) + "]";
}

}
