// Where a caret stops and what a double click takes, in byte offsets of UTF-8 text: never inside
// what a person reads as one character, words by Unicode's rules.
#include <foundation/TextBoundaries.h>

#include <gtest/gtest.h>

#include <string>

using Foundation::TextBoundaries;

TEST(TextBoundaries, TheCaretStepsOverWholeCharacters)
{
    // "e" with an acute accent (3 bytes), a flag (8 bytes), a person with a skin tone (8 bytes),
    // "Ж" (2 bytes).
    std::string const text = "e\u0301\U0001F1E9\U0001F1EA\U0001F9D8\U0001F3FDЖ";
    struct Case {
        size_t from;
        size_t next, previous;
    };
    Case const cases[] = {
        { 0, 3, 0 },
        { 3, 11, 0 },
        { 11, 19, 3 },
        { 19, 21, 11 },
        { 21, 21, 19 },
        // An offset past the end counts as the end.
        { 99, 21, 19 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(TextBoundaries::nextCharacter(text, c.from), c.next);
        EXPECT_EQ(TextBoundaries::previousCharacter(text, c.from), c.previous);
    }
    EXPECT_EQ(TextBoundaries::nextCharacter("", 0), 0u);
    EXPECT_EQ(TextBoundaries::previousCharacter("", 0), 0u);
}

TEST(TextBoundaries, WordsAsADoubleClickAndCtrlWithTheArrowsTakeThem)
{
    // "Tree" at 0, "pose" at 5, the comma at 9, the Cyrillic word (20 bytes) at 11.
    std::string const text = "Tree pose, Врикшасана";
    struct Case {
        size_t at;
        size_t wordFrom, wordTo;
        size_t nextEnd, previousStart;
    };
    Case const cases[] = {
        { 0, 0, 4, 4, 0 },
        { 2, 0, 4, 4, 0 },
        // The space between the words is a run of its own.
        { 4, 4, 5, 9, 0 },
        { 7, 5, 9, 9, 5 },
        // The comma.
        { 9, 9, 10, text.size(), 5 },
        { 11, 11, text.size(), text.size(), 5 },
        { text.size(), 11, text.size(), text.size(), 11 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(TextBoundaries::wordAt(text, c.at), std::make_pair(c.wordFrom, c.wordTo));
        EXPECT_EQ(TextBoundaries::nextWordEnd(text, c.at), c.nextEnd);
        EXPECT_EQ(TextBoundaries::previousWordStart(text, c.at), c.previousStart);
    }
    EXPECT_EQ(TextBoundaries::wordAt("", 0), std::make_pair(size_t(0), size_t(0)));
    // Inside a character of several bytes: the word around it.
    EXPECT_EQ(TextBoundaries::wordAt(text, 12), std::make_pair(size_t(11), text.size()));
}
