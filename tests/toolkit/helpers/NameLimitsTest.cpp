// Names are cleaned before they are cut, wherever they come from; a name that shows nothing counts
// as none; a name field holds what will be stored.
#include <helpers/NameLimits.h>
#include <ui/TextField.h>

#include <gtest/gtest.h>

namespace {

std::string repeated(std::string_view piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

}

TEST(NameLimitsTest, CleanedBeforeItIsCut)
{
    struct Case {
        char const* label;
        std::string name;
        std::string stored;
    };
    Case const cases[] = {
        { "300 right-to-left overrides before a name", repeated("\u202E", 300) + "Bob", "Bob" },
        // Marks that show nothing take no room either, whichever their kind.
        { "300 right-to-left marks before a name", repeated("\u200F", 300) + "Bob", "Bob" },
        { "left-to-right and Arabic letter marks around a name", repeated("\u200E\u061C", 200) + "\u05D1\u05D5\u05D1" + repeated("\u200E", 10),
            "\u05D1\u05D5\u05D1" },
        { "deprecated format characters and a Mongolian vowel separator", "A\u206A\u206F\u180EB", "AB" },
        // What changes the look of a letter stays: joiners where they join, variation selectors.
        { "a Persian word with its non-joiner, a heart shown as an emoji", "\u0645\u06CC\u200C\u062E \u2764\uFE0F", "\u0645\u06CC\u200C\u062E \u2764\uFE0F" },
        { "a letter under 1000 accents", "Z" + repeated("\u0301", 1000), "\u0179" + repeated("\u0301", 4) },
        { "zero-width spaces between the letters", repeated("A\u200B", 150), std::string(100, 'A') },
        { "a name past the bound", std::string(150, 'n'), std::string(100, 'n') },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NameLimits::cleanedName(c.name), c.stored);
        EXPECT_EQ(NameLimits::typedName(c.name), c.stored) << "a field holds what is stored";
    }
}

TEST(NameLimitsTest, ANameThatShowsNothingIsBlank)
{
    for (std::string name : { std::string(), std::string(" \t\n"), repeated("\u200F", 100), std::string("\u00A0\u3000"),
             std::string("\u200E\u061C\u2028\u205F\u3164\uFE0F\u2800"), repeated("\u202E\u200B", 50), std::string("\a\x1b") }) {
        EXPECT_TRUE(NameLimits::isBlankName(name)) << name;
        EXPECT_TRUE(NameLimits::isBlankName(std::optional<std::string>(name))) << name;
    }
    EXPECT_TRUE(NameLimits::isBlankName(std::optional<std::string>()));
    for (std::string name : { "a", "\u3000\u0439", "\u0301", "\U0001F9D8", "\u200F\u05D0" })
        EXPECT_FALSE(NameLimits::isBlankName(name)) << name;
}

// A joiner waits at the end of what is typed for the letter it joins: kept between two letters of
// a script that joins them, dropped otherwise.
TEST(NameLimitsTest, AJoinerTypedLastWaitsForTheNextLetter)
{
    UI::TextField field;
    NameLimits::makeNameField(field);
    EXPECT_EQ(field.maximumLength(), NameLimits::MaximumLength);
    ASSERT_TRUE(field.hasTextFilter());
    field.setText("\u0645\u06CC");
    field.responderDidBecome();
    field.insertText("\u200C");
    EXPECT_EQ(field.text(), "\u0645\u06CC\u200C");
    field.insertText("\u062E");
    EXPECT_EQ(field.text(), "\u0645\u06CC\u200C\u062E");
    EXPECT_EQ(NameLimits::cleanedName(field.text()), field.text());

    field.setText("Ann");
    field.insertText("\u200D");
    EXPECT_EQ(NameLimits::cleanedName(field.text()), "Ann") << "stored without the joiner it ends with";
    field.insertText("a");
    EXPECT_EQ(field.text(), "Anna");

    // The cell shows another row: any text again.
    NameLimits::makeNameField(field, false);
    EXPECT_EQ(field.maximumLength(), 0u);
    EXPECT_FALSE(field.hasTextFilter());
}
