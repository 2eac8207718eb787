/*
 * Covers string tables from their text to the lookup: parsing, the choice among preferred
 * languages with English and then the key itself as fallback, bundle resources found by the same
 * languages, and capitalised words. The lookup fixture writes small tables into a temporary bundle
 * and clears the cache, because tables stay in memory once used. One test runs itself again in a
 * fresh process to see that lookups still answer while that process exits.
 */
#include "TempHome.h"

#include <foundation/Bundle.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>

#include <support/FreshCopy.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace Foundation;

TEST(StringsParseTest, SyntaxCommentsAndEscapes)
{
    auto table = Strings::parse("\xef\xbb\xbf/* header\n comment */\n"
                                "\"plain\" = \"Plain\";\n"
                                "// line comment\n"
                                "\"escapes\" = \"a\\\"b\\\\c\\nd\\te \\U00e9 \\ud83d\\ude00\";\n"
                                "  \"spaced\"   =\n  \"x\"  ;\n"
                                "bare_key = bare.value;\n"
                                "\"self\";\n"
                                "\"with // inside\" = \"/* not a comment */\";\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at("plain"), "Plain");
    EXPECT_EQ(table->at("escapes"), "a\"b\\c\nd\te \xc3\xa9 \xf0\x9f\x98\x80");
    EXPECT_EQ(table->at("spaced"), "x");
    EXPECT_EQ(table->at("bare_key"), "bare.value");
    // An entry without a value has its key as the value.
    EXPECT_EQ(table->at("self"), "self");
    EXPECT_EQ(table->at("with // inside"), "/* not a comment */");
}

TEST(StringsParseTest, Utf16WithByteOrderMark)
{
    std::string utf16le = "\xff\xfe";
    // The mark ff fe announces little-endian, so each ASCII character is followed by a zero byte:
    // "k" is 6b 00.
    for (char c : std::string("\"k\" = \"v\";"))
        utf16le += std::string { c, '\0' };
    auto table = Strings::parse(utf16le);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at("k"), "v");
}

TEST(StringsParseTest, MalformedTablesGiveNothing)
{
    // In order: no closing semicolon, no value, no equals sign, a quote left open, a comment left
    // open, too few digits in an escape, and no key. One fault discards the whole table.
    for (auto text : { "\"a\" = \"b\"", "\"a\" = ;", "\"a\" \"b\";", "\"unterminated = \"b\";", "/* open", "\"a\" = \"\\u12\";",
             "= \"b\";" })
        EXPECT_FALSE(Strings::parse(text)) << text;
    // An empty text is a valid table with no entries, which differs from a failed parse.
    EXPECT_TRUE(Strings::parse(""));
}

// The tables differ on purpose: "hello" is in three languages, but the Russian file ends in an
// open quote; "only.en" is only in English; "x" is in a second table. The cache is cleared on both
// sides, so no test sees tables from another's removed folder.
class StringsLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto bundle = home.path + "/bundle";
        write(bundle + "/en.lproj/Localizable.strings", "\"hello\" = \"Hello\";\n\"only.en\" = \"English only\";");
        write(bundle + "/de.lproj/Localizable.strings", "\"hello\" = \"Hallo\";");
        write(bundle + "/ru.lproj/Localizable.strings", "\"hello\" = \"broken");
        write(bundle + "/en.lproj/Other.strings", "\"x\" = \"X\";");
        Paths::setBundle(bundle);
        Strings::clearCache();
    }
    void TearDown() override
    {
        Strings::setPreferredLanguages({});
        Strings::clearCache();
        Paths::setBundle({});
    }
    static void write(std::string const& path, std::string_view text)
    {
        FileSystem::createDirectories(Paths::deletingLastComponent(path));
        FileSystem::writeFileAtomically(path, text);
    }
    TempHome home;
};

TEST_F(StringsLookupTest, PreferredLanguageThenEnglishThenKey)
{
    // There is no folder for de-CH, so the plain language de serves.
    Strings::setPreferredLanguages({ "de-CH", "en" });
    EXPECT_EQ(Strings::languageFor("Localizable"), "de");
    EXPECT_EQ(Strings::localized("hello"), "Hallo");
    // The fallback works per key: the German table is in use but lacks this one, so English is
    // asked.
    EXPECT_EQ(Strings::localized("only.en"), "English only");
    EXPECT_EQ(Strings::localized("missing"), "missing");
    EXPECT_EQ(Strings::localized("x", "Other"), "X");
    EXPECT_EQ(Strings::localized("x", "NoSuchTable"), "x");

    // A malformed table counts as absent, so the next language is used.
    Strings::setPreferredLanguages({ "ru", "fr", "de" });
    EXPECT_EQ(Strings::localized("hello"), "Hallo");
    // English is not among the preferred languages here and is still the last resort before the
    // key.
    Strings::setPreferredLanguages({ "zh-Hans" });
    EXPECT_EQ(Strings::localized("hello"), "Hello");
    // A path leading upwards in the third argument finds nothing, and the English text answers as
    // before.
    EXPECT_EQ(Strings::localized("hello", "Localizable", "../../etc"), "Hello");
}

namespace {

// Set in the copy of the test below. Registered before any table or setting is first used, so it
// runs after their destructors would have: what a worker still waiting on its server meets when it
// looks a text or a setting up as the application exits.
std::atomic<bool> s_lookUpAtExit { false };
// The variable exists only to have atexit called during static initialisation. In an ordinary run
// the flag stays false and the handler does nothing. It leaves through _Exit because calling exit
// again from a handler is undefined; status 3 tells the parent that a lookup failed.
int const s_lookUpAtExitRegistered = std::atexit([] {
    if (s_lookUpAtExit && (Strings::localized("hello") != "Hallo" || Settings::string("NoSuchSetting", "x") != "x"))
        std::_Exit(3);
});

}

TEST_F(StringsLookupTest, TextsAndSettingsAreStillReadWhileTheProcessExits)
{
    // The copy takes this branch, the parent the code below it.
    if (TestSupport::FreshCopy::inCopy()) {
        Strings::setPreferredLanguages({ "de" });
        // These first uses create what the lookups keep, after the handler was registered, which
        // gives the order of destruction the test is about.
        EXPECT_EQ(Strings::localized("hello"), "Hallo");
        EXPECT_EQ(Settings::string("NoSuchSetting", "x"), "x");
        s_lookUpAtExit = true;
        // Leaves without returning to the fixture, so TearDown does not run: the German preference
        // and the temporary folder are still there when the handler looks the text up.
        std::exit(0);
    }
    auto copy = TestSupport::FreshCopy::run();
    // A copy killed by a signal has no exit status, so WIFEXITED has to be asked first.
    EXPECT_TRUE(WIFEXITED(copy.status) && WEXITSTATUS(copy.status) == 0) << TestSupport::FreshCopy::describe(copy.status);
}

TEST_F(StringsLookupTest, BundleResourcesPreferUnlocalizedThenLanguageThenEnglish)
{
    auto bundle = home.path + "/bundle";
    write(bundle + "/quotes.plist", "q");
    write(bundle + "/de.lproj/help.html", "de");
    write(bundle + "/en.lproj/help.html", "en");
    write(bundle + "/en.lproj/only.html", "en");
    write(bundle + "/html/page.html", "p");
    Strings::setPreferredLanguages({ "de-AT" });
    EXPECT_EQ(Bundle::pathForResource("quotes", "plist"), bundle + "/quotes.plist");
    EXPECT_EQ(Bundle::pathForResource("help", "html"), bundle + "/de.lproj/help.html");
    // The extension may also be part of the name; with no German file the English one is found.
    EXPECT_EQ(Bundle::pathForResource("only.html"), bundle + "/en.lproj/only.html");
    EXPECT_EQ(Bundle::pathForResource("page", "html", "html"), bundle + "/html/page.html");
    EXPECT_FALSE(Bundle::pathForResource("missing", "png"));
    // This path would lead back to the existing quotes.plist, so it is refused for its ".." and
    // not for want of a file. The same holds for the folder in the next line.
    EXPECT_FALSE(Bundle::pathForResource("../bundle/quotes", "plist"));
    EXPECT_FALSE(Bundle::pathForResource("quotes", "plist", "../bundle"));
    EXPECT_TRUE(Bundle::infoDictionary().empty());
}

TEST(StringsCaseTest, CapitalizedWordsInAnyScript)
{
    // The first letter of a word is raised and the rest lowered, beyond ASCII too: "мАРТ" becomes
    // "Март". Digits stay as they are.
    for (auto const& [text, expected] : { std::pair { "march 1/8", "March 1/8" }, std::pair { "мАРТ 2026", "Март 2026" },
             std::pair { "élan vital", "Élan Vital" }, std::pair { "", "" } })
        EXPECT_EQ(Foundation::Strings::capitalized(text), expected) << text;
}
