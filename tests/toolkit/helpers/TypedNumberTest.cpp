// Typed numbers read whole, per language: what a person types into a weight, height, age or whole
// number field and what is kept, or the alert that refuses it.
#include "HelpersFixture.h"

#include <foundation/Strings.h>
#include <helpers/TypedNumber.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace Foundation;

namespace {

class TypedNumberTest : public HelpersFixture {
protected:
    void TearDown() override
    {
        Strings::setPreferredLanguages({});
        HelpersFixture::TearDown();
    }
};

enum class Field { Weight, Height, Age, Minutes };

TypedNumber::Rule ruleFor(Field field, int32_t system)
{
    switch (field) {
    case Field::Weight:
        return TypedNumber::weight("Weight", system);
    case Field::Height:
        return TypedNumber::height("Height", system);
    case Field::Age:
        return TypedNumber::age("Age");
    case Field::Minutes:
        break;
    }
    return { "Duration", TypedNumber::Form::Whole, 0, 1440, "min", 15 };
}

}

TEST_F(TypedNumberTest, TextsAreReadWholeInTheLanguageOrRefused)
{
    using Outcome = TypedNumber::Outcome;
    struct Case {
        char const* language;
        Field field;
        int32_t system; // 1 metric, 0 imperial
        char const* typed;
        Outcome outcome;
        double value; // in the unit typed (inches for feet and inches)
    };
    Case const cases[] = {
        // The language's decimal separator, and the point in every language.
        { "de", Field::Weight, 1, "62,5", Outcome::Read, 62.5 },
        { "de", Field::Weight, 1, "62.5", Outcome::Read, 62.5 },
        { "ru", Field::Weight, 1, "62,5", Outcome::Read, 62.5 },
        { "fr", Field::Weight, 1, " 62,5 ", Outcome::Read, 62.5 },
        { "es", Field::Height, 1, "172,5", Outcome::Read, 172.5 },
        { "it", Field::Height, 1, "172,5", Outcome::Read, 172.5 },
        { "en", Field::Weight, 1, "62.5", Outcome::Read, 62.5 },
        { "en", Field::Weight, 1, "62,5", Outcome::NotNumber, 0 },
        // 6, 2, the Arabic decimal separator, 5: a decimal separator in every language. Never 625.
        { "de", Field::Weight, 1, "62\xD9\xAB" "5", Outcome::Read, 62.5 },
        { "ru", Field::Weight, 1, "62\xD9\xAB" "5", Outcome::Read, 62.5 },
        { "en", Field::Weight, 1, "62\xD9\xAB" "5", Outcome::Read, 62.5 },
        // Arabic-Indic and full-width digits are digits.
        { "de", Field::Weight, 1, "\xD9\xA6\xD9\xA2\xD9\xAB\xD9\xA5", Outcome::Read, 62.5 },
        { "en", Field::Age, 1, "\xEF\xBC\x94\xEF\xBC\x91", Outcome::Read, 41 },
        // Digits of two scripts make no number: never 12.5.
        { "en", Field::Weight, 1, "\xD9\xA1" "2.5", Outcome::NotNumber, 0 },
        { "de", Field::Weight, 1, "1\xEF\xBC\x92", Outcome::NotNumber, 0 },
        // Grouping is never read: "1.000,5" is refused rather than guessed.
        { "de", Field::Weight, 1, "1.000,5", Outcome::NotNumber, 0 },
        { "ru", Field::Weight, 1, "1\xC2\xA0" "000", Outcome::NotNumber, 0 },
        { "en", Field::Weight, 1, "1,000", Outcome::NotNumber, 0 },
        // Keys that are no digits are no longer dropped one by one: "1e308" is not 1000 kg.
        { "de", Field::Weight, 1, "1e308", Outcome::NotNumber, 0 },
        { "de", Field::Weight, 1, "-5", Outcome::NotNumber, 0 },
        { "de", Field::Weight, 1, "62 kg", Outcome::NotNumber, 0 },
        { "de", Field::Weight, 1, "62\xD8\x8C" "5", Outcome::NotNumber, 0 }, // the Arabic comma
        // Too large is refused with the range, however many digits: not clamped, not "no number".
        { "de", Field::Weight, 1, "9999999999999", Outcome::OutOfRange, 9999999999999 },
        { "de", Field::Weight, 1, "1000,1", Outcome::OutOfRange, 1000.1 },
        { "de", Field::Weight, 1, "1000", Outcome::Read, 1000 },
        { "de", Field::Height, 1, "500,5", Outcome::OutOfRange, 500.5 },
        { "de", Field::Height, 1, "0", Outcome::Read, 0 },
        { "de", Field::Weight, 0, "2200", Outcome::Read, 2200 },
        { "de", Field::Weight, 0, "2200,5", Outcome::OutOfRange, 2200.5 },
        // Feet and inches: "'", the point and the language's separator split feet from inches.
        { "de", Field::Height, 0, "5'10", Outcome::Read, 70 },
        { "de", Field::Height, 0, "5,10", Outcome::Read, 70 },
        { "en", Field::Height, 0, "5.10", Outcome::Read, 70 },
        { "en", Field::Height, 0, "6", Outcome::Read, 72 },
        { "en", Field::Height, 0, "5'", Outcome::Read, 60 },
        { "en", Field::Height, 0, "16'4", Outcome::Read, 196 },
        { "en", Field::Height, 0, "16'5", Outcome::OutOfRange, 197 },
        // Inches go from 0 to 11, their digits read as typed.
        { "en", Field::Height, 0, "5'11", Outcome::Read, 71 },
        { "en", Field::Height, 0, "5'03", Outcome::Read, 63 },
        { "en", Field::Height, 0, "5'12", Outcome::NotNumber, 0 },
        { "en", Field::Height, 0, "5'99", Outcome::NotNumber, 0 },
        { "en", Field::Height, 0, "0'196", Outcome::NotNumber, 0 },
        { "de", Field::Height, 0, "5,99", Outcome::NotNumber, 0 },
        { "en", Field::Height, 0, "5'10'", Outcome::NotNumber, 0 },
        { "en", Field::Height, 0, "5'x", Outcome::NotNumber, 0 },
        { "de", Field::Height, 0, "99999999999999999999'1", Outcome::OutOfRange, 1e20 * 12 + 1 },
        { "de", Field::Height, 1, "5'10", Outcome::NotNumber, 0 },
        // Ages keep their fraction for the caller, which counts whole years.
        { "de", Field::Age, 1, "41,9", Outcome::Read, 41.9 },
        { "de", Field::Age, 1, "151", Outcome::OutOfRange, 151 },
        // A whole number takes a fraction of zeros at most.
        { "de", Field::Minutes, 1, "30", Outcome::Read, 30 },
        { "de", Field::Minutes, 1, "30,0", Outcome::Read, 30 },
        { "de", Field::Minutes, 1, "2,5", Outcome::NotNumber, 0 },
        { "de", Field::Minutes, 1, "1441", Outcome::OutOfRange, 1441 },
        // Blank is each field's own: nothing typed.
        { "de", Field::Weight, 1, "", Outcome::Blank, 0 },
        { "de", Field::Weight, 1, "  ", Outcome::Blank, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " \"" << c.typed << "\"" << (c.system ? "" : " (imperial)"));
        Strings::setPreferredLanguages({ c.language });
        auto reading = TypedNumber::read(c.typed, ruleFor(c.field, c.system));
        EXPECT_EQ(reading.outcome, c.outcome);
        EXPECT_EQ(reading.value, c.value);
        EXPECT_EQ(reading.isRefused(), !reading.refusal.empty()) << reading.refusal;
    }
    // A page of digits reads as too large, not as no number.
    auto huge = TypedNumber::read(std::string(400, '9'), ruleFor(Field::Weight, 1));
    EXPECT_EQ(huge.outcome, Outcome::OutOfRange);
    EXPECT_EQ(huge.value, std::numeric_limits<double>::infinity());
}

// The alerts name the field, the text as typed (a long one by its start) and what the field takes:
// a number as the language types it, or the range with its unit in the language's number format.
TEST_F(TypedNumberTest, RefusalsNameTheFieldTheTextAndTheRange)
{
    struct Case {
        char const* language;
        Field field;
        int32_t system;
        std::string typed;
        char const* alert;
    };
    Case const cases[] = {
        // What is wrong: a character that has no place in a number, shown or named by its code when
        // it cannot be seen (the text is quoted without such characters); two separators; digits of
        // two scripts; a fraction where whole numbers are taken; inches past 11; no digit at all.
        { "en", Field::Weight, 1, "62,5", "Weight: \u201c62,5\u201d holds \u201c,\u201d, which is not part of a number. Please type a number such as 62.5." },
        { "en", Field::Weight, 1, "62\u200B", "Weight: \u201c62\u201d holds an invisible character (U+200B) that is not part of a number. Please type a number such as 62.5." },
        { "en", Field::Weight, 1, "6\u03012", "Weight: \u201c6\u03012\u201d holds an invisible character (U+0301) that is not part of a number. Please type a number such as 62.5." },
        { "en", Field::Weight, 1, "62.5.1", "Weight: \u201c62.5.1\u201d has more than one separator. Please type a number such as 62.5." },
        { "en", Field::Weight, 1, "\u06612.5", "Weight: \u201c\u06612.5\u201d mixes digits of different scripts. Please type a number such as 62.5." },
        { "en", Field::Minutes, 1, "30.5", "Duration: \u201c30.5\u201d is not a whole number. Please type a whole number such as 15." },
        { "en", Field::Height, 0, "5'99", "Height: \u201c5'99\u201d has more than 11 inches. Please type feet and inches such as 5'10." },
        { "en", Field::Weight, 1, ".", "Weight: \u201c.\u201d is not a number. Please type a number such as 62.5." },
        { "fr", Field::Weight, 1, "1e3", "Weight : \u00AB 1e3 \u00BB contient \u00AB e \u00BB, qui ne fait pas partie d\u2019un nombre. Saisissez un nombre comme 62,5." },
        { "en", Field::Weight, 1, "9999999999999",
            "Weight: \u201c9999999999999\u201d is out of range. Please type a number from 0\u00A0kg to 1000\u00A0kg." },
        { "de", Field::Weight, 0, "3000",
            "Weight: \u201e3000\u201c liegt au\u00DFerhalb des Bereichs. Bitte geben Sie eine Zahl von 0\u00A0lb bis 2200\u00A0lb ein." },
        { "de", Field::Weight, 1, "1e3", "Weight: \u201e1e3\u201c enth\u00E4lt \u201ee\u201c, das zu keiner Zahl geh\u00F6rt. Bitte geben Sie eine Zahl wie 62,5 ein." },
        { "en", Field::Height, 0, "17'0", "Height: \u201c17'0\u201d is out of range. Please type a number from 0'0\u00A0ft to 16'4\u00A0ft." },
        { "ru", Field::Minutes, 1, "2000", "Duration: \u00AB2000\u00BB \u2014 \u0432\u043D\u0435 \u0434\u043E\u043F\u0443\u0441\u0442\u0438\u043C\u044B\u0445 "
                                            "\u043F\u0440\u0435\u0434\u0435\u043B\u043E\u0432. \u0412\u0432\u0435\u0434\u0438\u0442\u0435 "
                                            "\u0447\u0438\u0441\u043B\u043E \u043E\u0442 0\u00A0min \u0434\u043E 1440\u00A0min." },
        { "en", Field::Weight, 1, std::string(400, '9'),
            "Weight: \u201c999999999999999999999999\u2026\u201d is out of range. Please type a number from 0\u00A0kg to 1000\u00A0kg." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " \"" << c.typed.substr(0, 30) << "\"");
        Strings::setPreferredLanguages({ c.language });
        EXPECT_EQ(TypedNumber::read(c.typed, ruleFor(c.field, c.system)).refusal, c.alert);
    }
    // The bounds and examples are written as they can be typed back: no grouping, the language's
    // separator.
    Strings::setPreferredLanguages({ "de" });
    EXPECT_EQ(TypedNumber::written(2204.6, TypedNumber::Form::Decimal), "2204,6");
    EXPECT_EQ(TypedNumber::written(1440, TypedNumber::Form::Whole), "1440");
    EXPECT_EQ(TypedNumber::written(70, TypedNumber::Form::FeetAndInches), "5'10");
}

// What a change brings into a field decides whether it is taken: key by key, a paste whole, a
// change in the middle of the text as well as at its end.
TEST_F(TypedNumberTest, ChangesTakeOnlyWhatMakesTheFieldsNumber)
{
    using Form = TypedNumber::Form;
    struct Case {
        char const* language;
        Form form;
        char const* text;
        size_t location, length; // in characters
        char const* replacement;
        bool taken;
    };
    Case const cases[] = {
        { "en", Form::Whole, "4", 1, 0, "1", true },
        { "en", Form::Whole, "4", 1, 0, "a", false },
        { "en", Form::Whole, "4", 1, 0, ".", false },
        { "en", Form::Whole, "41", 1, 1, "", true }, // a deletion
        { "en", Form::Whole, "", 0, 0, "4a1", false }, // pasted, refused whole
        { "en", Form::Whole, "", 0, 0, "\xD9\xA4\xD9\xA1", true },
        { "en", Form::Whole, "\xD9\xA4", 1, 0, "1", false }, // another script
        { "en", Form::Whole, "\xD9\xA4" "1", 0, 1, "2", true }, // the other script's digit replaced
        { "en", Form::Decimal, "62", 2, 0, ".", true },
        { "en", Form::Decimal, "62", 2, 0, ",", false },
        { "de", Form::Decimal, "62", 2, 0, ",", true },
        { "en", Form::Decimal, "62", 2, 0, "\xD9\xAB", true },
        { "fr", Form::Decimal, "62", 2, 0, "\xD9\xAB", true },
        { "de", Form::Decimal, "62,5", 4, 0, ".", false }, // a second separator
        { "de", Form::Decimal, "62,5", 2, 1, ".", true }, // the separator replaced
        { "de", Form::Decimal, "", 0, 0, "62,5", true },
        { "de", Form::Decimal, "", 0, 0, "62,5,1", false },
        { "de", Form::Decimal, "62", 2, 0, "'", false },
        // Feet and inches are typed apart with "'" alone.
        { "en", Form::FeetAndInches, "5", 1, 0, "'", true },
        { "en", Form::FeetAndInches, "5", 1, 0, ".", false },
        { "en", Form::FeetAndInches, "5'1", 3, 0, "'", false },
        { "en", Form::FeetAndInches, "5'1", 3, 0, ".", false },
        { "de", Form::FeetAndInches, "5", 1, 0, ",", false },
        { "en", Form::FeetAndInches, "", 0, 0, "5'10", true }, // pasted
        { "en", Form::FeetAndInches, "", 0, 0, "5.10", false },
        { "en", Form::FeetAndInches, "", 0, 0, "5'1'0", false },
        { "en", Form::FeetAndInches, "\xD9\xA5", 1, 0, "'\xD9\xA1", true }, // Arabic-Indic digits
        { "en", Form::FeetAndInches, "\xD9\xA5", 1, 0, "'1", false },
        { "en", Form::Decimal, "62", 2, 0, "\u200B", false },
        { "en", Form::Decimal, "62", 2, 0, " ", false },
        { "en", Form::Decimal, "62", 2, 0, "\xFF", false }, // not UTF-8
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " \"" << c.text << "\" [" << c.location << ", " << c.length << ") <- \"" << c.replacement << "\"");
        Strings::setPreferredLanguages({ c.language });
        EXPECT_EQ(TypedNumber::acceptsChange(c.form, c.text, c.location, c.length, c.replacement), c.taken);
    }
}

// Every alert about a typed number speaks each of the six languages, none left in English.
TEST_F(TypedNumberTest, EveryAlertIsInEveryLanguage)
{
    for (auto const* key : { "NumberNotReadAlert", "NumberOutOfRangeAlert", "NumberCharacterAlert", "NumberHiddenCharacterAlert",
             "NumberSeparatorsAlert", "NumberMixedDigitsAlert", "NumberNotWholeAlert", "NumberInchesAlert" }) {
        Strings::setPreferredLanguages({ "en" });
        auto english = Strings::localized(key, "Localizable");
        EXPECT_NE(english, key);
        for (auto const* language : { "ru", "de", "es", "fr", "it" }) {
            Strings::setPreferredLanguages({ language });
            auto text = Strings::localized(key, "Localizable");
            EXPECT_NE(text, key) << language;
            EXPECT_NE(text, english) << key << " in " << language;
        }
    }
}

TEST_F(TypedNumberTest, BodyMeasuresConvertFromTheUnitTyped)
{
    EXPECT_NEAR(TypedNumber::kilograms(154.32, 0), 69.998, 0.001);
    EXPECT_EQ(TypedNumber::kilograms(62.5, 1), 62.5);
    EXPECT_NEAR(TypedNumber::centimetres(70, 0), 177.8, 1e-9);
    EXPECT_EQ(TypedNumber::centimetres(172.5, 1), 172.5);
}
