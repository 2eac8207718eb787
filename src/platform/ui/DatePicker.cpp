#include "DatePicker.h"

#include "Painter.h"

#include <cmath>
#include <ctime>

namespace UI {

namespace {

std::tm localParts(Foundation::Date date)
{
    std::time_t t = static_cast<std::time_t>(std::floor(date.seconds));
    std::tm parts {};
    localtime_r(&t, &parts);
    return parts;
}

Foundation::Date fromParts(std::tm parts, double fraction)
{
    parts.tm_isdst = -1;
    return { double(std::mktime(&parts)) + fraction };
}

char const* const Months[] = { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December" };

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
    m_minuteInterval = minutes >= 1 && minutes <= 30 && 60 % minutes == 0 ? minutes : 1;
}

void DatePicker::setCountDownDuration(double seconds)
{
    m_countDown = std::clamp(std::floor(seconds / 60) * 60, 0.0, 23 * 3600.0 + 59 * 60);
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
    char buffer[64];
    if (m_mode == Mode::CountDownTimer) {
        int total = int(m_countDown / 60);
        std::snprintf(buffer, sizeof buffer, wheel == 0 ? "%d hours" : "%d min", wheel == 0 ? total / 60 : total % 60);
        return buffer;
    }
    std::tm p = localParts(m_date);
    if (m_mode == Mode::Date) {
        if (wheel == 0)
            return Months[p.tm_mon];
        std::snprintf(buffer, sizeof buffer, "%d", wheel == 1 ? p.tm_mday : p.tm_year + 1900);
        return buffer;
    }
    int first = m_mode == Mode::DateAndTime ? 1 : 0;
    if (m_mode == Mode::DateAndTime && wheel == 0) {
        std::strftime(buffer, sizeof buffer, "%a %b %e", &p);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%02d", wheel == first ? p.tm_hour : p.tm_min);
    return buffer;
}

void DatePicker::turnWheel(int wheel, int steps)
{
    if (wheel < 0 || wheel >= numberOfWheels() || steps == 0)
        return;
    if (m_mode == Mode::CountDownTimer) {
        setCountDownDuration(m_countDown + steps * (wheel == 0 ? 3600.0 : 60.0 * m_minuteInterval));
        sendActionsForControlEvents(ValueChanged);
        return;
    }
    std::tm p = localParts(m_date);
    double fraction = m_date.seconds - std::floor(m_date.seconds);
    if (m_mode == Mode::Date) {
        if (wheel == 0)
            p.tm_mon += steps;
        else if (wheel == 1)
            p.tm_mday += steps;
        else
            p.tm_year += steps;
    } else {
        int first = m_mode == Mode::DateAndTime ? 1 : 0;
        if (m_mode == Mode::DateAndTime && wheel == 0)
            p.tm_mday += steps;
        else if (wheel == first)
            p.tm_hour += steps;
        else
            p.tm_min = (p.tm_min / m_minuteInterval + steps) * m_minuteInterval;
    }
    m_date = clamp(fromParts(p, fraction));
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged);
}

Rect DatePicker::wheelRect(int wheel) const
{
    Rect b = bounds().insetBy(10, 10);
    double w = b.width() / std::max(1, numberOfWheels());
    return { b.x() + wheel * w, b.y(), w, b.height() };
}

void DatePicker::tapped(Point point)
{
    for (int i = 0; i < numberOfWheels(); ++i) {
        Rect r = wheelRect(i);
        if (point.x >= r.x() && point.x < r.maxX()) {
            if (point.y < r.midY() - 22)
                turnWheel(i, -1);
            else if (point.y > r.midY() + 22)
                turnWheel(i, 1);
            return;
        }
    }
}

void DatePicker::draw(Painter& painter, Rect const&)
{
    for (int i = 0; i < numberOfWheels(); ++i) {
        Rect r = wheelRect(i).insetBy(2, 0);
        painter.fillVerticalGradient(r, Color::white(0.8), Color::white(1));
        painter.strokeRect(r, Color::white(0.55));
        Rect band { r.x(), r.midY() - 22, r.width(), 44 };
        painter.fillRect(band, Color::rgb255(210, 220, 245));
        painter.drawText(wheelText(i), Font::boldSystemFont(20), Color::black(), band.insetBy(6, 0), TextAlignment::Center);
    }
}

void DatePicker::describeDetails(std::string& line) const
{
    Control::describeDetails(line);
    for (int i = 0; i < numberOfWheels(); ++i)
        line += " [" + wheelText(i) + "]";
}

}
