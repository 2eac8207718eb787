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
    // Whether a typed character stands for the decimal separator: the point, the language's
    // separator, a character ICU reads as that separator, or the Arabic decimal separator "٫" in
    // every language (a person with an Arabic keyboard types it for the point as well as the comma).
    static bool isDecimalSeparator(char32_t c, std::string_view locale = {});
    // The zero of a decimal digit's script (U+0030 for "7", U+0660 for "٧"); none for another
    // character. Two digits belong to one script when their zeros are the same.
    static std::optional<char32_t> digitZero(char32_t c);

    // A typed number read character by character. `plain` is the number in plain ASCII when nothing
    // is at fault; otherwise `fault` says what is wrong first and `character` which character it is.
    struct TypedScan {
        enum class Fault {
            None,
            // No digit at all ("", ".").
            NoDigits,
            // A character that has no place in a number: a letter, a sign, a space inside, a
            // character that cannot be seen, a comma where the language writes the point.
            Character,
            // A second separator (so "1.000,5" is refused rather than guessed: grouping is never read).
            SecondSeparator,
            // A digit of another script than the digits before it ("١2" is no 12).
            MixedDigits,
        };
        Fault fault { Fault::None };
        std::string plain;
        char32_t character { 0 };
        // That character in UTF-8.
        std::string characterText;
        // Whether that character shows on its own, so a person can be shown it between quotes: not
        // white space, a control, a character that takes no room or a mark that sits on another.
        bool characterShows { false };
    };
    // Digits of one script whose decimal digits ICU knows ("٦٢" is "62") and at most one separator,
    // written ".": one that isDecimalSeparator takes or one of `otherSeparators` (ASCII). White space
    // at either end is dropped.
    static TypedScan scanNumber(std::string_view text, std::string_view otherSeparators = {}, std::string_view locale = {});
    // The plain number of scanNumber, or std::nullopt when something is at fault.
    static std::optional<std::string> plainNumber(std::string_view text, std::string_view otherSeparators = {}, std::string_view locale = {});
    // Whether a change typed into a number field (the characters [location, location + length) of
    // `text` replaced by `replacement`) brings into it only what can make a number there: decimal
    // digits of the script of the digits it keeps, and where the field takes a fraction
    // (`fraction`) a separator as scanNumber takes one, while the text then holds no other. A
    // deletion is always taken; a text holding any other character is refused whole.
    static bool takesTyping(std::string_view text, size_t location, size_t length, std::string_view replacement, bool fraction,
        std::string_view otherSeparators = {}, std::string_view locale = {});
    // A typed decimal number, read as plainNumber reads it. A number too long to hold reads as
    // infinity, so that any range refuses it as too large rather than as unreadable.
    static std::optional<double> parseDecimal(std::string_view text, std::string_view locale = {});
};

}
