#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A number a person typed into a form field. Key by key the field takes only what can make a
// number of its form (acceptsChange); when the form stores it, the text is read whole as the
// interface's language writes numbers (digits of one script, its decimal separator or the point)
// and checked against the field's range. A text that is no number of the form, or a number outside
// the range, is refused with the alert to show, which names the field, the text, what is wrong with
// it and what the field takes; the caller then stores nothing and leaves the text for correcting.
class TypedNumber {
public:
    enum class Form {
        Whole,
        Decimal,
        // Feet, a separator and whole inches from 0 to 11; feet alone without one. Typed with "'"
        // alone; read with the point or the language's decimal separator too. Read in inches.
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
        // The number read, in the unit typed, also when it lies out of range (infinity for one too
        // long to hold); 0 when there is none.
        double value { 0 };
        // The alert's text when refused.
        std::string refusal;

        bool isRefused() const { return outcome == Outcome::NotNumber || outcome == Outcome::OutOfRange; }
    };

    // Blank is a text of white space only, which each field gives its own meaning (nothing given,
    // or the value as it was).
    static Reading read(std::string_view text, Rule const& rule);
    // Whether a change typed or pasted into a field of the form (the characters [location,
    // location + length) of its text replaced) brings in only what can make such a number: decimal
    // digits of one script; for a decimal number one decimal separator (the point, the language's,
    // one ICU reads as it, or "٫"); for feet and inches one "'". Any other key changes nothing and a
    // pasted text holding any other character is refused whole; a deletion is always taken.
    static bool acceptsChange(Form form, std::string_view text, size_t location, size_t length, std::string_view replacement);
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
