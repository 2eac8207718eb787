/*
 * Writes numbers as a language shows them and reads typed ones back to plain ASCII, with ICU
 * supplying the language's rules. The writing functions fall back to fixed text or a plain point
 * when ICU reports a failure. Reading runs from parseDecimal through plainNumber to scanNumber,
 * which sorts each character with digitZero and isDecimalSeparator; takesTyping judges an edit
 * with the same two. Between calls only percent keeps state, one format for each thread.
 */
#include <foundation/NumberFormatter.h>

#include <foundation/Formatter.h>
#include <foundation/Locale.h>
#include <foundation/ServerText.h>

#include <unicode/dcfmtsym.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/uchar.h>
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

}

std::string NumberFormatter::decimalSeparator(std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(icuLocale(locale), status);
    if (U_FAILURE(status))
        return ".";
    std::string separator;
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(separator);
    // Never empty: decimal puts this in the place of the point, and an empty one would turn 62.5
    // into 625.
    return separator.empty() ? std::string(".") : separator;
}

namespace {

// The value in the unit, as the language writes a short measure; empty when ICU cannot.
std::string measure(icu::Formattable value, icu::MeasureUnit* adoptedUnit, std::string_view locale, UErrorCode status)
{
    // Takes the unit over before anything can return, so that the early return below frees it.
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
        // Half a kilobyte is added so that the division rounds to the nearest: 1535 bytes give
        // 2047 / 1024 = 1, and 1536 give 2048 / 1024 = 2.
        auto kilobytes = int64_t((bytes + 512) / 1024);
        shown = measure(icu::Formattable(kilobytes), icu::MeasureUnit::createKilobyte(status), locale, status);
        return shown.empty() ? Formatter::format("%lld KB", static_cast<long long>(kilobytes)) : shown;
    }
    // Scaled by ten, rounded and scaled back to keep one decimal: 1600000 bytes are about 1.526
    // MB, which goes through 15.26 and 15 to 1.5.
    double megabytes = std::round(double(bytes) / (1024.0 * 1024.0) * 10) / 10;
    shown = measure(icu::Formattable(megabytes), icu::MeasureUnit::createMegabyte(status), locale, status);
    return shown.empty() ? Formatter::format("%.1f MB", megabytes) : shown;
}

std::string NumberFormatter::decimal(double value, int minFractionDigits, int maxFractionDigits, std::string_view locale)
{
    // The maximum is settled first because it bounds the minimum, and std::clamp needs its bounds
    // in order. A minimum of 4 with a maximum of 2 becomes 2.
    maxFractionDigits = std::clamp(maxFractionDigits, 0, 15);
    minFractionDigits = std::clamp(minFractionDigits, 0, maxFractionDigits);
    // The digits are printf's, so a value shows the same digits in every language; only the
    // separator is the language's.
    std::string text = Formatter::format("%.*f", maxFractionDigits, value);
    auto point = text.find('.');
    if (point == std::string::npos)
        return text;
    // The shortest length the trimming may leave. With 62.5, a minimum of 1 and a maximum of 3 the
    // text is 62.500, point is 2 and keep is 4, so two zeros go and 62.5 stays.
    size_t keep = point + 1 + size_t(minFractionDigits);
    while (text.size() > keep && text.back() == '0')
        text.pop_back();
    if (text.back() == '.') {
        text.pop_back();
        return text;
    }
    // Done last, because the separator can take several bytes in UTF-8; trimming shortened only
    // the end, so point still marks the place.
    return text.replace(point, 1, decimalSeparator(locale));
}

std::string NumberFormatter::percent(double fraction, int fractionDigits, std::string_view locale)
{
    fractionDigits = std::clamp(fractionDigits, 0, 15);
    // The last format made on this thread serves again: a download's progress is told hundreds of
    // times a second in one language, and making ICU's format costs far more than using it.
    struct Made {
        std::string locale;
        int fractionDigits { -1 };
        std::unique_ptr<icu::NumberFormat> format;
    };
    thread_local Made made;
    // The resolved name is compared, not the argument: with an empty locale, a change of the
    // interface language makes a new format.
    std::string id = locale.empty() ? Locale::interface() : std::string(locale);
    if (!made.format || made.fractionDigits != fractionDigits || made.locale != id) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(icuLocale(id), status));
        if (U_FAILURE(status) || !format) {
            made = Made {};
            return Formatter::format("%.*f%%", fractionDigits, fraction * 100);
        }
        format->setMinimumFractionDigits(fractionDigits);
        format->setMaximumFractionDigits(fractionDigits);
        made = Made { std::move(id), fractionDigits, std::move(format) };
    }
    icu::UnicodeString text;
    // ICU's percent format multiplies by 100 itself, so it gets the bare fraction; the fallback
    // above has to multiply by hand.
    made.format->format(fraction, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

namespace {

// Whether ICU, reading numbers strictly as the language writes them, takes the character for the
// decimal separator: "1" c "5" reads as 1.5.
bool readsAsDecimalSeparator(UChar32 c, std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !format)
        return false;
    format->setLenient(false);
    format->setParseIntegerOnly(false);
    icu::UnicodeString probe(u"1");
    probe.append(c);
    probe.append(u'5');
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(probe, result, position);
    // Parsing stops at the first character it cannot use, so 1x5 ends at index 1 of 3. Only a
    // probe read to its end counts.
    if (position.getIndex() != probe.length())
        return false;
    UErrorCode valueStatus = U_ZERO_ERROR;
    double value = result.getDouble(valueStatus);
    // A probe read whole could still be another number, such as 15 if the character were taken for
    // grouping. 1.5 is exact in binary, so it can be compared directly.
    return U_SUCCESS(valueStatus) && value == 1.5;
}

}

bool NumberFormatter::isDecimalSeparator(char32_t c, std::string_view locale)
{
    constexpr char32_t ArabicDecimalSeparator = 0x066B;
    if (c == '.' || c == ArabicDecimalSeparator)
        return true;
    // The range is tested first, since the casts and ICU calls that follow expect a real code
    // point. Digits and white space are refused whatever ICU would read into them.
    if (c > 0x10FFFF || u_isdigit(UChar32(c)) || u_isUWhiteSpace(UChar32(c)))
        return false;
    auto separator = icu::UnicodeString::fromUTF8(decimalSeparator(locale));
    if (separator.length() == U16_LENGTH(UChar32(c)) && separator.char32At(0) == UChar32(c))
        return true;
    return readsAsDecimalSeparator(UChar32(c), locale);
}

std::optional<char32_t> NumberFormatter::digitZero(char32_t c)
{
    if (c > 0x10FFFF || !u_isdigit(UChar32(c)))
        return std::nullopt;
    int32_t digit = u_charDigitValue(UChar32(c));
    if (digit < 0 || digit > 9)
        return std::nullopt;
    // Unicode lays the ten digits of a script out in a row, so taking the value away gives the
    // zero: U+096B has the value 5 and gives U+0966.
    return c - char32_t(digit);
}

namespace {

icu::UnicodeString unicode(std::string_view text)
{
    // The length is cast to 32 bits, so callers must first refuse text longer than INT32_MAX.
    // Malformed UTF-8 becomes U+FFFD.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

bool isOtherSeparator(UChar32 c, std::string_view otherSeparators)
{
    // The ASCII test comes before the cast: U+012E cut down to a char would be 0x2E, the point.
    return c < 0x80 && otherSeparators.find(char(c)) != std::string_view::npos;
}

}

NumberFormatter::TypedScan NumberFormatter::scanNumber(std::string_view text, std::string_view otherSeparators, std::string_view locale)
{
    TypedScan scan;
    if (text.size() > size_t(INT32_MAX)) {
        scan.fault = TypedScan::Fault::NoDigits;
        return scan;
    }
    auto typed = unicode(text);
    int32_t begin = 0;
    int32_t end = typed.length();
    while (begin < end && u_isUWhiteSpace(typed.char32At(begin)))
        begin = typed.moveIndex32(begin, 1);
    while (end > begin && u_isUWhiteSpace(typed.char32At(typed.moveIndex32(end, -1))))
        end = typed.moveIndex32(end, -1);
    // Records the fault and returns a copy of the scan; 0 stands for no character. The digits
    // gathered so far are cleared, so a failed scan never hands out half a number.
    auto fail = [&](TypedScan::Fault fault, UChar32 c) {
        scan.fault = fault;
        scan.character = char32_t(c);
        if (c != 0)
            icu::UnicodeString(c).toUTF8String(scan.characterText);
        scan.characterShows = c != 0 && u_isgraph(c) && !(U_GET_GC_MASK(c) & U_GC_M_MASK) && ServerText::isClean(scan.characterText);
        scan.plain.clear();
        return scan;
    };
    // The zero of the script in use; while it is unset, no digit has been seen.
    std::optional<char32_t> zero;
    bool seenSeparator = false;
    for (int32_t i = begin; i < end; i = typed.moveIndex32(i, 1)) {
        UChar32 c = typed.char32At(i);
        if (auto digitsZero = digitZero(char32_t(c))) {
            if (zero && *zero != *digitsZero)
                return fail(TypedScan::Fault::MixedDigits, c);
            zero = digitsZero;
            scan.plain.push_back(char('0' + (char32_t(c) - *digitsZero)));
            continue;
        }
        if (!isOtherSeparator(c, otherSeparators) && !isDecimalSeparator(char32_t(c), locale))
            return fail(TypedScan::Fault::Character, c);
        if (seenSeparator)
            return fail(TypedScan::Fault::SecondSeparator, c);
        seenSeparator = true;
        // A separator may stand first or last: .5 and 5. both pass, and strtod reads both.
        scan.plain.push_back('.');
    }
    if (!zero)
        return fail(TypedScan::Fault::NoDigits, 0);
    return scan;
}

std::optional<std::string> NumberFormatter::plainNumber(std::string_view text, std::string_view otherSeparators, std::string_view locale)
{
    auto scan = scanNumber(text, otherSeparators, locale);
    if (scan.fault != TypedScan::Fault::None)
        return std::nullopt;
    return std::move(scan.plain);
}

bool NumberFormatter::takesTyping(std::string_view text, size_t location, size_t length, std::string_view replacement, bool fraction,
    std::string_view otherSeparators, std::string_view locale)
{
    if (replacement.empty())
        return true;
    if (text.size() > size_t(INT32_MAX) || replacement.size() > size_t(INT32_MAX))
        return false;
    auto held = unicode(text);
    // The characters of the text the change keeps, before and after the range it replaces.
    int32_t from = held.moveIndex32(0, int32_t(std::min<size_t>(location, size_t(INT32_MAX))));
    // Positions count code points, and moveIndex32 stops at the end of the text, so a range past
    // it is cut short. With 12,5, location 1 and length 2, the kept text is 15.
    int32_t to = held.moveIndex32(from, int32_t(std::min<size_t>(length, size_t(INT32_MAX))));
    icu::UnicodeString kept(held, 0, from);
    kept.append(held, to, held.length() - to);
    auto isSeparator = [&](UChar32 c) { return fraction && (isOtherSeparator(c, otherSeparators) || isDecimalSeparator(char32_t(c), locale)); };
    std::optional<char32_t> zero;
    bool keptSeparator = false;
    for (int32_t i = 0; i < kept.length(); i = kept.moveIndex32(i, 1)) {
        UChar32 c = kept.char32At(i);
        if (auto digitsZero = digitZero(char32_t(c)); digitsZero && !zero)
            zero = digitsZero;
        else if (!digitsZero && isSeparator(c))
            keptSeparator = true;
    }
    auto typed = unicode(replacement);
    bool typedSeparator = false;
    for (int32_t i = 0; i < typed.length(); i = typed.moveIndex32(i, 1)) {
        UChar32 c = typed.char32At(i);
        if (auto digitsZero = digitZero(char32_t(c))) {
            if (zero && *zero != *digitsZero)
                return false;
            zero = digitsZero;
            continue;
        }
        // The separator of the replaced range does not count: in a German field that takes a
        // fraction, 12,5 replaced whole by 3,4 passes, while typing another comma into 12,5 is
        // refused.
        if (!isSeparator(c) || typedSeparator || keptSeparator)
            return false;
        typedSeparator = true;
    }
    return true;
}

std::optional<double> NumberFormatter::parseDecimal(std::string_view text, std::string_view locale)
{
    // What passes holds ASCII digits and at most one point, so strtod meets no sign, exponent or
    // hexadecimal prefix.
    auto plain = plainNumber(text, {}, locale);
    if (!plain)
        return std::nullopt;
    // strtod gives HUGE_VAL (infinity) for what a double cannot hold: refused by every range.
    double value = std::strtod(plain->c_str(), nullptr);
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

}
