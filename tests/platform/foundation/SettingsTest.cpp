/*
 * Checks which source answers for a setting: an override set in code comes first, then an
 * environment variable, the home's Settings.plist, the bundle's, and last the default the caller
 * passes. The fixture points home and bundle at temporary folders; tests write files there and
 * call reload to have them read, while variables and overrides take effect without it. A file that
 * cannot be parsed counts as absent.
 */
#include "TempHome.h"

#include <foundation/Log.h>
#include <foundation/Plist.h>
#include <foundation/Settings.h>

#include <support/CraftedList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Foundation;

// The bundle lies inside the temporary home and is removed with it. TearDown clears the variables
// because they belong to the process and would outrank the files of later tests; it reloads last,
// after the bundle path has been reset.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bundle = home.path + "/bundle";
        FileSystem::createDirectories(bundle);
        Paths::setBundle(bundle);
        Settings::reload();
    }
    void TearDown() override
    {
        ::unsetenv("ZELVO_RelayPassword");
        ::unsetenv("ZELVO_RELAYHOST");
        Paths::setBundle({});
        Settings::reload();
    }
    TempHome home;
    std::string bundle;
};

TEST_F(SettingsTest, HomeFileOverridesBundleAndEnvironmentOverridesBoth)
{
    // Timeout is a number here and the text "25" in the home file; the home's wins and still reads
    // as the integer 25. Enabled is only in the bundle, so the files are merged key by key.
    Plist::writeFile(bundle + "/Settings.plist",
        Dictionary { { "RelayHost", "http://bundle" }, { "RelayPassword", "" }, { "Timeout", 10 }, { "Enabled", true } });
    Plist::writeFile(home.path + "/Settings.plist", Dictionary { { "RelayHost", "http://home" }, { "Timeout", "25" } });
    Settings::reload();
    EXPECT_EQ(Settings::string("RelayHost"), "http://home");
    EXPECT_EQ(Settings::integer("Timeout"), 25);
    EXPECT_TRUE(Settings::boolean("Enabled"));
    EXPECT_EQ(Settings::string("RelayPassword"), "");
    EXPECT_EQ(Settings::string("Missing", "fallback"), "fallback");
    EXPECT_EQ(Settings::integer("Missing", 7), 7);
    EXPECT_FALSE(Settings::contains("Missing"));

    ::setenv("ZELVO_RelayPassword", "s3cret", 1);
    ::setenv("ZELVO_RELAYHOST", "http://env", 1);
    // A variable is found by the key as spelled or by the key in capitals, behind the same prefix.
    EXPECT_EQ(Settings::string("RelayPassword"), "s3cret");
    EXPECT_EQ(Settings::string("RelayHost"), "http://env");

    Settings::setOverride("RelayHost", "http://test");
    EXPECT_EQ(Settings::string("RelayHost"), "http://test");
    // Without the override the environment answers again, not the file.
    Settings::removeOverride("RelayHost");
    EXPECT_EQ(Settings::string("RelayHost"), "http://env");
}

TEST_F(SettingsTest, BooleanTexts)
{
    struct Case {
        Value value;
        bool expected;
    } cases[] = { { "YES", true }, { "true", true }, { "1", true }, { "NO", false }, { "", false }, { 0, false }, { 2, true } };
    for (auto const& c : cases) {
        Settings::setOverride("Flag", c.value);
        EXPECT_EQ(Settings::boolean("Flag"), c.expected) << c.value.toString();
    }
}

TEST_F(SettingsTest, MalformedFilesAreIgnored)
{
    // The text breaks off inside a key. With no home file either, only the caller's default is
    // left.
    FileSystem::writeFileAtomically(bundle + "/Settings.plist", std::string_view("<plist><dict><key>"));
    Settings::reload();
    EXPECT_EQ(Settings::string("RelayHost", "none"), "none");
}

// The home's settings as the 59-byte list whose count wraps: the bundle's settings answer, the file
// stays where it is (it is a person's own), and the log says so once.
TEST_F(SettingsTest, DamagedHomeSettingsAreLeftUnusedAndSaidOnce)
{
    Plist::writeFile(bundle + "/Settings.plist", Dictionary { { "RelayHost", "http://bundle" } });
    auto damaged = TestSupport::wrappingCountList();
    ASSERT_TRUE(FileSystem::writeFileAtomically(home.path + "/Settings.plist", std::string_view(damaged)));
    std::vector<std::string> lines;
    // The sink is in place before the reload, which is when the file is read and the message
    // comes. It is taken out before the assertions, since it writes to a local vector and a failed
    // ASSERT returns at once.
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    Settings::reload();
    EXPECT_EQ(Settings::string("RelayHost"), "http://bundle");
    // Neither source gives this key: nothing is taken from the damaged list, not even in part.
    EXPECT_EQ(Settings::string("Timeout", "none"), "none");
    Log::setSink(nullptr);
    // One line in all, although two lookups followed the reload.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(home.path + "/Settings.plist cannot be read"), std::string::npos) << lines[0];
    EXPECT_EQ(FileSystem::readText(home.path + "/Settings.plist"), damaged);
}
