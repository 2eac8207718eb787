#pragma once

#include "Control.h"

#include <foundation/Value.h>

#include <optional>

namespace UI {

// Wheels for a date, a time, both, or a count-down duration. Each wheel shows the values a turn brings
// above and below the chosen one (paler past the minimum or the maximum); a tap on one of them turns
// the wheel to it; every change by the user sends ValueChanged. Dates stay within the minimum and
// maximum; times move by the minute interval. Wheels show local time, in the order, names and units
// of the interface's language (Foundation::Locale::interface()).
class DatePicker : public Control {
public:
    enum class Mode { Time, Date, DateAndTime, CountDownTimer };

    explicit DatePicker(Rect frame = {});
    std::string className() const override { return "DatePicker"; }

    Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode mode);
    Foundation::Date date() const { return m_date; }
    void setDate(Foundation::Date date, bool animated = false);
    std::optional<Foundation::Date> minimumDate() const { return m_minimum; }
    void setMinimumDate(std::optional<Foundation::Date> date);
    std::optional<Foundation::Date> maximumDate() const { return m_maximum; }
    void setMaximumDate(std::optional<Foundation::Date> date);
    int minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(int minutes);
    // Seconds, for the count-down mode.
    double countDownDuration() const { return m_countDown; }
    void setCountDownDuration(double seconds);

    // What the user turning one wheel by a number of steps does (wheel 0 is the leftmost).
    void turnWheel(int wheel, int steps);
    int numberOfWheels() const;
    std::string wheelText(int wheel) const;

    void draw(Painter& painter, Rect const& dirty) override;
    // The wheel under the pointer turns a row a notch, downwards to later values.
    bool scrollWheel(Point location, double dx, double dy) override;

protected:
    void tapped(Point point) override;
    void describeDetails(std::string& line) const override;

private:
    // What the picker holds once a wheel has turned by some steps, before the limits apply; nothing
    // for a count-down beyond its ends.
    struct Value {
        Foundation::Date date;
        double countDown { 0 };
    };
    std::optional<Value> turned(int wheel, int steps) const;
    std::string textOf(int wheel, Value const& value) const;
    bool withinLimits(Foundation::Date date) const;
    Foundation::Date clamp(Foundation::Date date) const;
    double wheelWeight(int wheel) const;
    Rect wheelRect(int wheel) const;
    Mode m_mode { Mode::DateAndTime };
    Foundation::Date m_date;
    std::optional<Foundation::Date> m_minimum;
    std::optional<Foundation::Date> m_maximum;
    int m_minuteInterval { 1 };
    double m_countDown { 0 };
    // The turn a touchpad has made on a wheel that is not yet a whole row.
    int m_wheelTurned { -1 };
    double m_wheelTravel { 0 };
};

}
