/*
 * Runs printf-like formats over arrays of loosely typed values and compares the text. Arguments
 * are converted to what the conversion asks for, so a wrong type, a missing argument or an unknown
 * conversion still gives a defined result, never a read past the arguments.
 */
#include <foundation/Formatter.h>

#include <gtest/gtest.h>

using namespace Foundation;

TEST(FormatterTest, SupportedConversions)
{
    struct Case {
        char const* format;
        Array arguments;
        char const* expected;
    } cases[] = {
        { "%@/%@", { "a", "b" }, "a/b" },
        { "%d %i", { 42, -7 }, "42 -7" },
        { "%f", { 1.5 }, "1.500000" },
        { "%.2f", { 154.3235778 }, "154.32" },
        { "%.02f", { 70 }, "70.00" },
        { "%.2d", { 5 }, "05" },
        { "%02X", { 10 }, "0A" },
        { "%02x%02X", { 255, 1 }, "ff01" },
        { "%d'%d", { 5, 10 }, "5'10" },
        { "100%%", {}, "100%" },
        { "%ld %lu %lld", { -1, 2, 3 }, "-1 2 3" },
        { "%5d|%-5d|", { 1, 2 }, "    1|2    |" },
        { "%@", { Value() }, "(null)" },
        { "%@", { 2.5 }, "2.5" },
        { "%d", { "12abc" }, "12" },
        { "%f", { "x" }, "0.000000" },
        { "%2$@ %1$@", { "world", "hello" }, "hello world" },
        { "%*d", { 4, 7 }, "   7" },
        { "%s", { "text" }, "text" },
        { "%c", { 65 }, "A" },
        { "%@%@%d:%@%d", { "-", "0", 0, "", 10 }, "-00:10" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Formatter::format(c.format, c.arguments), c.expected) << c.format;
    EXPECT_EQ(Formatter::format("%@ is %d", "age", 30), "age is 30");
}

TEST(FormatterTest, MissingArgumentsGiveEmptyText)
{
    // A conversion without an argument vanishes whole, precision included: %.2f gives nothing, not
    // 0.00, and the text around it stays.
    EXPECT_EQ(Formatter::format("a%@b%dc%.2fd", Array {}), "abcd");
    EXPECT_EQ(Formatter::format("%@ and %@", Array { "one" }), "one and ");
    EXPECT_EQ(Formatter::format("%3$@", Array { "x" }), "");
    // The star takes the 5 as its width, which leaves no argument for the number itself.
    EXPECT_EQ(Formatter::format("%*d", Array { 5 }), "");
}

TEST(FormatterTest, HostileFormatsNeverCrash)
{
    EXPECT_EQ(Formatter::format("%n%p%k", Array { 1, 2 }), "%n%p%k");
    EXPECT_EQ(Formatter::format("end %", Array {}), "end %");
    EXPECT_EQ(Formatter::format("%l", Array {}), "%l");
    EXPECT_LE(Formatter::format("%999999999999d", Array { 1 }).size(), 1024u);
    // 1e308 alone has 309 digits before the point, so the limit leaves room for a short fraction
    // only.
    EXPECT_LE(Formatter::format("%.999999999f", Array { 1e308 }).size(), 400u);
    // The width is the lowest 32-bit integer, whose sign cannot be flipped within 32 bits.
    EXPECT_LE(Formatter::format("%*d", Array { -2147483647LL - 1, 1 }).size(), 1024u);
    EXPECT_EQ(Formatter::format("%s%s%s%s%s%s%s%s", Array { "a" }), "a");
    EXPECT_EQ(Formatter::format("%99999999999$@", Array { "a" }), "");
    // The explicit length carries the zero byte into the format. The expected literal is split
    // because "\01" would read as a single octal escape.
    EXPECT_EQ(Formatter::format(std::string_view("a\0%d", 4), Array { 1 }), std::string("a\0" "1", 3));
}

TEST(FormatterTest, ArgumentCount)
{
    EXPECT_EQ(Formatter::argumentCount("%@ %d %%"), 2u);
    EXPECT_EQ(Formatter::argumentCount("%2$@ %1$@"), 2u);
    // The star counts as an argument of its own, beside the number.
    EXPECT_EQ(Formatter::argumentCount("%*d"), 2u);
    EXPECT_EQ(Formatter::argumentCount("plain %n"), 0u);
}
