#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Numbers as a language writes and types them (ICU underneath): shown with the language's decimal
// separator and read back from what a person of that language types. Without a locale the
// interface's is used (Locale::interface()).
class NumberFormatter {
public:
    // The value with at least `minFractionDigits` and at most `maxFractionDigits` decimals, rounded
    // half to even as printf does, without grouping ("62,50" in German, "62.50" in English).
    static std::string decimal(double value, int minFractionDigits, int maxFractionDigits, std::string_view locale = {});
    // A fraction (0.625) as a percentage with exactly `fractionDigits` decimals, sign and spacing as
    // the language writes them ("62,50 %" in German, "62.50%" in English).
    static std::string percent(double fraction, int fractionDigits, std::string_view locale = {});
    // The language's decimal separator ("," in German, "." in English).
    static std::string decimalSeparator(std::string_view locale = {});
    // A whole number of hours or minutes in the language's short unit ("2 hr" and "30 min" in
    // English, "2 Std." and "30 Min." in German, "2 ч" and "30 мин" in Russian).
    enum class Unit { Hour, Minute };
    static std::string amount(int64_t value, Unit unit, std::string_view locale = {});
    // A file's size in the language's short units: bytes below 1 KB, whole kilobytes below 1 MB,
    // else megabytes with a tenth ("812 byte", "62 kB", "1,5 MB" in German, "62 КБ" in Russian).
    static std::string fileSize(uint64_t bytes, std::string_view locale = {});
    // A typed number brought to plain ASCII: its digits, in any script whose decimal digits ICU knows
    // ("٦٢" is "62"), and at most one separator, written as ".": the point, the language's decimal
    // separator, a character ICU reads as that separator (the Arabic "٫" where the language writes
    // the comma) or one of `otherSeparators` (ASCII). White space at either end is dropped.
    // Anything else is no number (std::nullopt): a letter, a sign, an exponent, a second separator
    // (so "1.000,5" is refused rather than guessed: grouping is never read), a comma where the
    // language's separator is the point, a text without digits.
    static std::optional<std::string> plainNumber(std::string_view text, std::string_view otherSeparators = {}, std::string_view locale = {});
    // A typed decimal number, read as plainNumber reads it. A number too long to hold reads as
    // infinity, so that any range refuses it as too large rather than as unreadable.
    static std::optional<double> parseDecimal(std::string_view text, std::string_view locale = {});
};

}
