#include <foundation/NumberFormatter.h>

#include <foundation/Formatter.h>
#include <foundation/Locale.h>

#include <unicode/dcfmtsym.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace Foundation {

namespace {

icu::Locale icuLocale(std::string_view locale)
{
    std::string id = locale.empty() ? Locale::interface() : std::string(locale);
    return icu::Locale::createCanonical(id.c_str());
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}

std::string NumberFormatter::decimalSeparator(std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(icuLocale(locale), status);
    if (U_FAILURE(status))
        return ".";
    std::string separator;
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(separator);
    return separator.empty() ? std::string(".") : separator;
}

namespace {

// The value in the unit, as the language writes a short measure; empty when ICU cannot.
std::string measure(icu::Formattable value, icu::MeasureUnit* adoptedUnit, std::string_view locale, UErrorCode status)
{
    std::unique_ptr<icu::MeasureUnit> unit(adoptedUnit);
    icu::MeasureFormat format(icuLocale(locale), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status) || !unit)
        return {};
    icu::Measure amount(value, unit.release(), status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(&amount, 1, text, position, status);
    if (U_FAILURE(status))
        return {};
    std::string shown;
    text.toUTF8String(shown);
    return shown;
}

}

std::string NumberFormatter::amount(int64_t value, Unit unit, std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto* measureUnit = unit == Unit::Hour ? icu::MeasureUnit::createHour(status) : icu::MeasureUnit::createMinute(status);
    auto shown = measure(icu::Formattable(value), measureUnit, locale, status);
    if (!shown.empty())
        return shown;
    return Formatter::format(unit == Unit::Hour ? "%lld h" : "%lld min", static_cast<long long>(value));
}

std::string NumberFormatter::fileSize(uint64_t bytes, std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string shown;
    if (bytes < 1024) {
        shown = measure(icu::Formattable(int64_t(bytes)), icu::MeasureUnit::createByte(status), locale, status);
        return shown.empty() ? Formatter::format("%llu B", static_cast<unsigned long long>(bytes)) : shown;
    }
    if (bytes < 1024 * 1024) {
        auto kilobytes = int64_t((bytes + 512) / 1024);
        shown = measure(icu::Formattable(kilobytes), icu::MeasureUnit::createKilobyte(status), locale, status);
        return shown.empty() ? Formatter::format("%lld KB", static_cast<long long>(kilobytes)) : shown;
    }
    double megabytes = std::round(double(bytes) / (1024.0 * 1024.0) * 10) / 10;
    shown = measure(icu::Formattable(megabytes), icu::MeasureUnit::createMegabyte(status), locale, status);
    return shown.empty() ? Formatter::format("%.1f MB", megabytes) : shown;
}

std::string NumberFormatter::decimal(double value, int minFractionDigits, int maxFractionDigits, std::string_view locale)
{
    maxFractionDigits = std::clamp(maxFractionDigits, 0, 15);
    minFractionDigits = std::clamp(minFractionDigits, 0, maxFractionDigits);
    // The digits are printf's, so a value shows the same digits in every language; only the
    // separator is the language's.
    std::string text = Formatter::format("%.*f", maxFractionDigits, value);
    auto point = text.find('.');
    if (point == std::string::npos)
        return text;
    size_t keep = point + 1 + size_t(minFractionDigits);
    while (text.size() > keep && text.back() == '0')
        text.pop_back();
    if (text.back() == '.') {
        text.pop_back();
        return text;
    }
    return text.replace(point, 1, decimalSeparator(locale));
}

std::string NumberFormatter::percent(double fraction, int fractionDigits, std::string_view locale)
{
    fractionDigits = std::clamp(fractionDigits, 0, 15);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !format)
        return Formatter::format("%.*f%%", fractionDigits, fraction * 100);
    format->setMinimumFractionDigits(fractionDigits);
    format->setMaximumFractionDigits(fractionDigits);
    icu::UnicodeString text;
    format->format(fraction, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<double> NumberFormatter::parseDecimal(std::string_view text, std::string_view locale)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    auto separator = decimalSeparator(locale);
    std::string plain;
    bool seenSeparator = false;
    bool seenDigit = false;
    while (!text.empty()) {
        char c = text.front();
        if (c >= '0' && c <= '9') {
            plain.push_back(c);
            seenDigit = true;
            text.remove_prefix(1);
            continue;
        }
        size_t length = 0;
        if (c == '.')
            length = 1;
        else if (text.substr(0, separator.size()) == separator)
            length = separator.size();
        if (length == 0 || seenSeparator)
            return std::nullopt;
        seenSeparator = true;
        plain.push_back('.');
        text.remove_prefix(length);
    }
    if (!seenDigit)
        return std::nullopt;
    double value = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

}
