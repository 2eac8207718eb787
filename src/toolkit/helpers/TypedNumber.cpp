#include <helpers/TypedNumber.h>

#include <foundation/Formatter.h>
#include <foundation/NumberFormatter.h>
#include <foundation/ServerText.h>
#include <foundation/Strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Foundation;

namespace {

constexpr double PoundsPerKilogram = 2.20462262;
constexpr double CentimetresPerInch = 2.54;
// A pasted page of digits is quoted by its start only.
constexpr size_t QuotedCharacters = 24;

std::string quoted(std::string_view text)
{
    auto clean = ServerText::clean(text);
    auto shown = ServerText::bounded(clean, QuotedCharacters);
    if (shown.size() < clean.size())
        shown += "\u2026";
    return shown;
}

std::string withUnit(double value, TypedNumber::Rule const& rule)
{
    auto number = TypedNumber::written(value, rule.form);
    // A no-break space: the number never stands on one line and its unit on the next.
    return rule.unit.empty() ? number : number + "\u00A0" + rule.unit;
}

std::string codePoint(char32_t c)
{
    return Formatter::format("U+%04X", unsigned(c));
}

// Feet and inches as inches: "5'10", "5.10" and "5,10" (where the comma is the language's) are 70,
// "6" and "6'" are 72. Inches are whole, their digits after the separator counted as typed ("5'03"
// is 63); none when they are more than 11.
std::optional<double> inchesFromPlain(std::string const& plain)
{
    auto separator = plain.find('.');
    double feet = std::strtod(plain.substr(0, separator).c_str(), nullptr);
    if (separator == std::string::npos || separator + 1 == plain.size())
        return feet * 12;
    double inches = std::strtod(plain.substr(separator + 1).c_str(), nullptr);
    if (inches > 11)
        return std::nullopt;
    return feet * 12 + inches;
}

}

TypedNumber::Reading TypedNumber::read(std::string_view text, Rule const& rule)
{
    Reading reading;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return reading;
    auto example = written(rule.example, rule.form);
    auto refuse = [&](char const* key, auto const&... more) {
        reading.outcome = Outcome::NotNumber;
        reading.refusal = Formatter::format(Strings::localized(key, "Localizable"), rule.caption, quoted(text), more...);
        return reading;
    };
    using Fault = NumberFormatter::TypedScan::Fault;
    auto scan = NumberFormatter::scanNumber(text, rule.form == Form::FeetAndInches ? "'" : "");
    switch (scan.fault) {
    case Fault::None:
        break;
    case Fault::NoDigits:
        return refuse("NumberNotReadAlert", example);
    case Fault::Character: {
        // The text is quoted cleaned, so a character that cannot be seen is named by its code.
        if (!scan.characterShows)
            return refuse("NumberHiddenCharacterAlert", codePoint(scan.character), example);
        return refuse("NumberCharacterAlert", scan.characterText, example);
    }
    case Fault::SecondSeparator:
        return refuse("NumberSeparatorsAlert", example);
    case Fault::MixedDigits:
        return refuse("NumberMixedDigitsAlert", example);
    }
    double value = 0;
    if (rule.form == Form::FeetAndInches) {
        auto inches = inchesFromPlain(scan.plain);
        if (!inches)
            return refuse("NumberInchesAlert", example);
        value = *inches;
    } else {
        auto separator = scan.plain.find('.');
        // A whole number may carry a fraction of zeros ("30,0"), nothing more.
        bool whole = separator == std::string::npos || scan.plain.find_first_not_of('0', separator + 1) == std::string::npos;
        if (rule.form == Form::Whole && !whole)
            return refuse("NumberNotWholeAlert", example);
        value = std::strtod(scan.plain.c_str(), nullptr);
    }
    if (std::isnan(value))
        return refuse("NumberNotReadAlert", example);
    reading.value = value;
    if (value < rule.lowest || value > rule.highest) {
        reading.outcome = Outcome::OutOfRange;
        reading.refusal = Formatter::format(Strings::localized("NumberOutOfRangeAlert", "Localizable"), rule.caption, quoted(text),
            withUnit(rule.lowest, rule), withUnit(rule.highest, rule));
        return reading;
    }
    reading.outcome = Outcome::Read;
    return reading;
}

bool TypedNumber::acceptsChange(Form form, std::string_view text, size_t location, size_t length, std::string_view replacement)
{
    if (form != Form::FeetAndInches)
        return NumberFormatter::takesTyping(text, location, length, replacement, form == Form::Decimal);
    // Feet and inches are typed apart with "'" alone: what the change brings in besides it must be
    // digits (of the script the text keeps), and the text holds one separator at most.
    std::string digits(replacement);
    std::erase(digits, '\'');
    return NumberFormatter::takesTyping(text, location, length, replacement, true, "'") && NumberFormatter::takesTyping({}, 0, 0, digits, false);
}

std::string TypedNumber::written(double value, Form form)
{
    if (form == Form::FeetAndInches) {
        // Only bounds and examples are written, all of them body heights.
        auto inches = int64_t(std::round(std::clamp(value, 0.0, 1e6)));
        return Formatter::format("%d'%d", inches / 12, inches % 12);
    }
    return NumberFormatter::decimal(value, 0, form == Form::Whole ? 0 : 1);
}

TypedNumber::Rule TypedNumber::weight(std::string caption, int32_t system)
{
    if (system == 0)
        return { std::move(caption), Form::Decimal, 0, 2200, Strings::localized("LbCutted", "Localizable"), 137.5 };
    return { std::move(caption), Form::Decimal, 0, 1000, Strings::localized("KgCutted", "Localizable"), 62.5 };
}

TypedNumber::Rule TypedNumber::height(std::string caption, int32_t system)
{
    if (system == 0)
        return { std::move(caption), Form::FeetAndInches, 0, 16 * 12 + 4, Strings::localized("FtCutted", "Localizable"), 70 };
    return { std::move(caption), Form::Decimal, 0, 500, Strings::localized("CmCutted", "Localizable"), 172.5 };
}

TypedNumber::Rule TypedNumber::age(std::string caption)
{
    return { std::move(caption), Form::Decimal, 0, 150, Strings::localized("YearsCutted", "Localizable"), 41 };
}

double TypedNumber::kilograms(double typed, int32_t system)
{
    return system == 0 ? typed / PoundsPerKilogram : typed;
}

double TypedNumber::centimetres(double typed, int32_t system)
{
    return system == 0 ? typed * CentimetresPerInch : typed;
}
