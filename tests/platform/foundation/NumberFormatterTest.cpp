#include <foundation/Locale.h>
#include <foundation/NumberFormatter.h>
#include <foundation/Strings.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

using namespace Foundation;

// What a person types into a decimal field, in the language the screens speak, and the number that
// is kept; std::nullopt is refused (the field's text is not read as some other number).
TEST(NumberFormatterTest, TypedDecimalsAreReadInTheLanguageOrRefused)
{
    struct Case {
        char const* locale;
        char const* typed;
        std::optional<double> value;
    };
    Case const cases[] = {
        { "de", "62,5", 62.5 },
        { "de", "62.5", 62.5 },
        { "de", " 62,5 ", 62.5 },
        { "de", "62", 62 },
        { "de", "62,", 62 },
        { "de", ",5", 0.5 },
        // Two separators may be a grouping or a slip: never guessed.
        { "de", "1.000,5", std::nullopt },
        { "de", "62,5,1", std::nullopt },
        { "de", "62.5.1", std::nullopt },
        { "de_AT", "62,5", 62.5 },
        // A Swiss German writes the point.
        { "de_CH", "62.5", 62.5 },
        { "de_CH", "62,5", std::nullopt },
        { "en", "62.5", 62.5 },
        // The comma is English for thousands: "62,5" is neither 625 nor, for sure, 62.5.
        { "en", "62,5", std::nullopt },
        { "en", "1,000", std::nullopt },
        { "en_US", "0.5", 0.5 },
        { "fr", "62,5", 62.5 },
        { "fr", "62.5", 62.5 },
        { "ru", "62,5", 62.5 },
        { "es", "62,5", 62.5 },
        { "it", "62,5", 62.5 },
        { "de", "abc", std::nullopt },
        { "de", "6a2", std::nullopt },
        { "de", "-5", std::nullopt },
        { "de", "+5", std::nullopt },
        { "de", "1e3", std::nullopt },
        { "de", "", std::nullopt },
        { "de", ",", std::nullopt },
        { "ru", "62 5", std::nullopt },
        // Digits of any script ICU knows as decimal digits are digits: an Arabic-Indic three.
        { "de", "\xD9\xA3", 3 },
        { "de", "\xD9\xA6\xD9\xA2\xD9\xAB\xD9\xA5", 62.5 },
        { "en", "\xEF\xBC\x96\xEF\xBC\x92", 62 }, // full-width
        // The Arabic decimal separator is read in every language.
        { "de", "62\xD9\xAB" "5", 62.5 },
        { "fr", "62\xD9\xAB" "5", 62.5 },
        { "en", "62\xD9\xAB" "5", 62.5 },
        // Digits of two scripts make no number.
        { "de", "\xD9\xA1" "2", std::nullopt },
        { "de", "62\xD8\x8C" "5", std::nullopt }, // the Arabic comma is no decimal separator
        { "fr", "1\xE2\x80\xAF" "000", std::nullopt }, // a French thousands space is no separator
        { "de", "\xC2\xA0" "62,5\xE2\x80\x83", 62.5 }, // white space of any kind at either end
        { "de", "6\xC2\xA0" "2", std::nullopt },
        { "de", "62\xFF" "5", std::nullopt }, // not UTF-8
    };
    for (auto const& c : cases)
        EXPECT_EQ(NumberFormatter::parseDecimal(c.typed, c.locale), c.value) << c.locale << " \"" << c.typed << "\"";
    // A number too long for a double reads as infinity, for ranges to refuse as too large.
    EXPECT_EQ(NumberFormatter::parseDecimal(std::string(400, '9'), "de"), std::numeric_limits<double>::infinity());
    // Other separators, as feet and inches take "'": one separator in all, written ".".
    EXPECT_EQ(NumberFormatter::plainNumber("5'10", "'", "de"), "5.10");
    EXPECT_EQ(NumberFormatter::plainNumber("5,10", "'", "de"), "5.10");
    EXPECT_EQ(NumberFormatter::plainNumber("5'1,0", "'", "de"), std::nullopt);
    EXPECT_EQ(NumberFormatter::plainNumber("5'10", {}, "de"), std::nullopt);
}

TEST(NumberFormatterTest, NumbersShowAsTheLanguageWritesThem)
{
    struct Case {
        char const* locale;
        double value;
        int minDigits, maxDigits;
        char const* shown;
    };
    Case const cases[] = {
        { "en", 62.5, 2, 2, "62.50" },
        { "de", 62.5, 2, 2, "62,50" },
        { "ru", 154.3235778, 2, 2, "154,32" },
        { "fr", 70, 2, 2, "70,00" },
        { "de_CH", 62.5, 2, 2, "62.50" },
        // No grouping: the field's text reads back as it stands.
        { "de", 1234.5, 2, 2, "1234,50" },
        { "de", 60, 0, 1, "60" },
        { "de", 62.46, 0, 1, "62,5" },
        { "it", 154.32, 0, 1, "154,3" },
        { "en", 154.96, 0, 1, "155" },
        // The digits are printf's in every language.
        { "de", 0.125, 2, 2, "0,12" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(NumberFormatter::decimal(c.value, c.minDigits, c.maxDigits, c.locale), c.shown) << c.locale << " " << c.value;

    struct Share {
        char const* locale;
        double fraction;
        char const* shown;
    };
    Share const shares[] = {
        { "en", 0.625, "62.50%" },
        { "en", 1.0, "100.00%" },
        { "de", 0.625, "62,50\u00a0%" },
        { "ru", 0.09, "9,00\u00a0%" },
        { "fr", 0.625, "62,50\u00a0%" },
        { "es", 0.999, "99,90\u00a0%" },
        { "it", 0.0, "0,00%" },
    };
    for (auto const& s : shares)
        EXPECT_EQ(NumberFormatter::percent(s.fraction, 2, s.locale), s.shown) << s.locale << " " << s.fraction;
    // A format made for one language and number of digits serves none other.
    EXPECT_EQ(NumberFormatter::percent(0.625, 1, "en"), "62.5%");
    EXPECT_EQ(NumberFormatter::percent(0.625, 1, "de"), "62,5\u00a0%");
    EXPECT_EQ(NumberFormatter::percent(0.625, 2, "de"), "62,50\u00a0%");
    EXPECT_EQ(NumberFormatter::decimalSeparator("ru"), ",");
    EXPECT_EQ(NumberFormatter::decimalSeparator("en"), ".");
}

// Without a locale named, numbers follow the language the screens speak, with the desktop's region
// when the desktop speaks that language too.
TEST(NumberFormatterTest, TheInterfaceLanguageChoosesTheLocale)
{
    struct Case {
        char const* interface;
        char const* desktop;
        char const* locale;
        char const* shown;
    };
    Case const cases[] = {
        { "de", "de_CH", "de_CH", "62.50" },
        { "de", "de_AT", "de_AT", "62,50" },
        { "de", "en_US", "de", "62,50" },
        { "en", "de_DE", "en", "62.50" },
        { "ru", "ru_RU", "ru_RU", "62,50" },
    };
    for (auto const& c : cases) {
        Strings::setPreferredLanguages({ c.interface });
        Locale::setCurrent(c.desktop);
        EXPECT_EQ(Locale::interface(), c.locale) << c.interface << " on " << c.desktop;
        EXPECT_EQ(NumberFormatter::decimal(62.5, 2, 2), c.shown) << c.interface << " on " << c.desktop;
        // A share, as a download's progress is told, follows the language as it changes.
        EXPECT_EQ(NumberFormatter::percent(0.625, 2), NumberFormatter::percent(0.625, 2, c.locale)) << c.interface << " on " << c.desktop;
        EXPECT_EQ(NumberFormatter::percent(0.625, 2).substr(0, 5), c.shown) << c.interface << " on " << c.desktop;
    }
    Strings::setPreferredLanguages({});
    Locale::setCurrent({});
}

// Sizes and durations in the language's short units.
TEST(NumberFormatterTest, SizesAndDurationsInTheLanguagesUnits)
{
    struct Case {
        char const* locale;
        uint64_t bytes;
        char const* shown;
    };
    Case const cases[] = {
        { "en", 1, "1 byte" },
        { "de", 1, "1\u00A0Byte" },
        { "en", 63507, "62 kB" },
        { "de", 63507, "62 kB" },
        { "ru", 63507, "62 \u043A\u0411" },
        { "de", 1572864, "1,5 MB" },
        { "fr", 1572864, "1,5\u202FMo" },
        { "en", 1048576, "1 MB" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(NumberFormatter::fileSize(c.bytes, c.locale), c.shown) << c.locale << " " << c.bytes;
    EXPECT_EQ(NumberFormatter::amount(2, NumberFormatter::Unit::Hour, "de"), "2 Std.");
    EXPECT_EQ(NumberFormatter::amount(30, NumberFormatter::Unit::Minute, "ru"), "30 \u043C\u0438\u043D");
}
