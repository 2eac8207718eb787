#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A number a person typed into a form field, read whole when the form stores it. The field keeps
// every key typed; here the text is read as the interface's language writes numbers (its digits and
// decimal separator, or the point) and checked against the field's range. A text that is no number,
// or a number outside the range, is refused with the alert to show, which names the field, the text
// and what the field takes; the caller then stores nothing and leaves the text for correcting.
class TypedNumber {
public:
    enum class Form {
        Whole,
        Decimal,
        // Feet, a separator ("'", the point or the language's decimal separator) and whole inches;
        // feet alone without one. Read in inches.
        FeetAndInches,
    };
    struct Rule {
        // The field's name as its row shows it.
        std::string caption;
        Form form { Form::Whole };
        // The range in the unit typed (inches for feet and inches), both ends taken.
        double lowest { 0 };
        double highest { 0 };
        // The unit written after each end of the range in the alert ("kg"); may be empty.
        std::string unit;
        // A number in range, shown as the way to type one.
        double example { 0 };
    };
    enum class Outcome { Blank, Read, NotNumber, OutOfRange };
    struct Reading {
        Outcome outcome { Outcome::Blank };
        // The number read, in the unit typed; 0 unless read.
        double value { 0 };
        // The alert's text when refused.
        std::string refusal;

        bool isRefused() const { return outcome == Outcome::NotNumber || outcome == Outcome::OutOfRange; }
    };

    // Blank is a text of white space only, which each field gives its own meaning (nothing given,
    // or the value as it was).
    static Reading read(std::string_view text, Rule const& rule);
    // A value written as the field's form types it, as the alerts show the range and the example:
    // the language's decimal separator with at most one decimal, no grouping (a number is shown as
    // it can be typed back), feet and inches as "5'10".
    static std::string written(double value, Form form);

    // The rules of the profile's body measures in the measuring system (1 metric, 0 imperial):
    // a weight of 0-1000 kg or 0-2200 lb, a height of 0-500 cm or 0'0-16'4 ft, an age of 0-150
    // years of which the whole years count.
    static Rule weight(std::string caption, int32_t system);
    static Rule height(std::string caption, int32_t system);
    static Rule age(std::string caption);
    // A weight or height read with the rules above, in kilograms or centimetres.
    static double kilograms(double typed, int32_t system);
    static double centimetres(double typed, int32_t system);
};
