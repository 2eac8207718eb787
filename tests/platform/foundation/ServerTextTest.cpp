// Server text loses the characters that disguise it (direction overrides and isolates, characters
// that take no room, piles of combining marks, zero characters), is composed to one spelling, and
// keeps every other character, at any depth of an answer.
#include <foundation/ServerText.h>

#include <gtest/gtest.h>

using Foundation::ServerText;
using Foundation::Value;

TEST(ServerTextTest, DisguisingCharactersGoAndOthersStay)
{
    using namespace std::string_literals;
    struct Case {
        std::string in;
        std::string out;
    };
    for (auto const& c : std::vector<Case> {
             { "Morning flow", "Morning flow" },
             // A right-to-left override makes "exe.txt" read as "txt.exe".
             { "invoice\u202Etxt.exe", "invoicetxt.exe" },
             { "\u202A\u202B\u202C\u202D\u202E", "" },
             { "a\u2066b\u2067c\u2068d\u2069e", "abcde" },
             { "Free\0 trial"s, "Free trial" },
             // Marks that only hint a direction, and neighbours of the controls, stay.
             { "\u200E\u200F\u2029\u206A\u2065", "\u200E\u200F\u2029\u206A\u2065" },
             { "Утренняя практика ☀", "Утренняя практика ☀" },
             // A lead byte cut short at the end is left as it came.
             { "end\xe2\x80", "end\xe2\x80" },
             // Nor does a cut sequence become a control once what stood between its bytes is gone.
             { "x\xe2\x81\0\xa9y"s, "x\xe2\x81y" },
             { "x\xe2\u200b\x80\u2060\xaey", "x\xe2y" },
             { "\xe2\x80\xae\xae", "\xae" },
             // A shared program named to pass for a picture.
             { "Flow\u202Egpj.exe", "Flowgpj.exe" },
             // Characters that take no room make one name look like another.
             { "Fl\u200Bo\u2060w\uFEFF", "Flow" },
             { "Flo\u00ADw\u3164", "Flow" },
             { "Fl\u200Dow\u200C", "Flow" },
             // Joiners stay where a script or an emoji sequence needs them.
             { "\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937" },
             { "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645" },
             { "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F468\u200D\U0001F469\u200D\U0001F467" },
             // One spelling: a combining accent is composed with its letter.
             { "Cafe\u0301", "Caf\u00E9" },
             { "e\u0323\u0302", "\u1EC7" },
             // A pile of marks keeps four.
             { "Z\u0335\u0336\u0337\u0338\u0335\u0336\u0337\u0338a", "Z\u0335\u0336\u0337\u0338a" },
             // Control characters a terminal or a log would act on, and noncharacters, go; tabs and
             // line breaks stay.
             { "Bell\a Esc\x1b[2J Del\x7f", "Bell Esc[2J Del" },
             { "C1\u0085\u009B", "C1" },
             { "\uFFFE\uFFFF\uFDD0\uFDEF\U0001FFFE\U0010FFFF!", "!" },
             { "\uFDCF\uFDF0\uFFFD", "\uFDCF\uFDF0\uFFFD" },
             { "line\tone\r\nline two", "line\tone\r\nline two" },
         }) {
        EXPECT_EQ(ServerText::clean(c.in), c.out) << c.in;
    }

    auto answer = ServerText::parseJson(R"({"title":"\u202eevil","articles":[{"text":"a\u0000b","id":7}],"\u202ekey":"x"})");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["title"].asString(), "evil");
    EXPECT_EQ((*answer)["articles"].at(0)["text"].asString(), "ab");
    EXPECT_EQ((*answer)["articles"].at(0)["id"].toInt(), 7);
    EXPECT_EQ((*answer)["\u202ekey"].asString(), "x") << "keys are looked up, never shown";
    EXPECT_FALSE(ServerText::parseJson("not json"));
}

TEST(ServerTextTest, ALineHasNoBreaks)
{
    EXPECT_EQ(ServerText::cleanLine("Morning\nflow\tplus\r\x07"), "Morning flow plus ");
    EXPECT_EQ(ServerText::cleanLine("\u202Eplain"), "plain");
}

TEST(ServerTextTest, ACutNeverSplitsWhatReadsAsOneCharacter)
{
    std::string a99(99, 'a');
    struct Case {
        std::string in;
        size_t characters;
        std::string out;
    };
    for (auto const& c : std::vector<Case> {
             { "short", 100, "short" },
             { std::string(150, 'x'), 100, std::string(100, 'x') },
             // Two-byte letters are cut whole.
             { "\u0436\u0436\u0436", 2, "\u0436\u0436" },
             // A flag is a pair of regional indicators: never one of them alone.
             { a99 + "\U0001F1E9\U0001F1EA", 100, a99 },
             { a99 + "b\U0001F1E9\U0001F1EA", 101, a99 + "b" },
             // A person with a skin tone, a letter with its mark, a family joined by joiners.
             { a99 + "\U0001F469\U0001F3FD", 100, a99 },
             { a99 + "e\u0301", 100, a99 },
             { "\U0001F468\u200D\U0001F469\u200D\U0001F467 family", 3, "" },
             { "\U0001F468\u200D\U0001F469\u200D\U0001F467 family", 6, "\U0001F468\u200D\U0001F469\u200D\U0001F467 " },
             // Bytes that are not UTF-8 count one each and stay as they came.
             { "ab\xff\xfe" "cd", 3, "ab\xff" },
         }) {
        EXPECT_EQ(ServerText::bounded(c.in, c.characters), c.out) << c.in << " / " << c.characters;
    }
    // Only the part kept is looked at: a text of megabytes is cut at once.
    std::string huge;
    for (int i = 0; i < (1 << 20); ++i)
        huge += "\U0001F1E9";
    EXPECT_EQ(ServerText::bounded(huge, 5), "\U0001F1E9\U0001F1E9\U0001F1E9\U0001F1E9");
}
