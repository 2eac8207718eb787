/*
 * Runs the standard defaults against a temporary home. Values are set in memory, written to a
 * property list by synchronize, and read back through a new standard object after resetStandard.
 * The tests share one process-wide object, so the fixture drops it around each of them. Deleting
 * the file between two calls of synchronize shows whether the second one wrote anything.
 */
#include "TempHome.h"

#include <foundation/Plist.h>
#include <foundation/UserDefaults.h>

#include <gtest/gtest.h>

using namespace Foundation;

class UserDefaultsTest : public ::testing::Test {
protected:
    // The home member is built before SetUp and destroyed after TearDown, so a standard object
    // made during a test lives only while its temporary home exists.
    void SetUp() override { UserDefaults::resetStandard(); }
    void TearDown() override { UserDefaults::resetStandard(); }
    TempHome home;
};

TEST_F(UserDefaultsTest, ValuesPersistOnlyAfterSynchronize)
{
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.path(), home.path + "/Library/Preferences/UserDefaults.plist");
    defaults.set("text", "hello");
    defaults.set("count", 3);
    defaults.set("when", Date { 1e9 });
    defaults.set("flag", true);
    EXPECT_EQ(defaults.string("text"), "hello");
    EXPECT_FALSE(FileSystem::exists(defaults.path()));
    ASSERT_TRUE(defaults.synchronize());

    // Without this reset the values below could come from memory and prove nothing about the file.
    // From here on only the new reference is used.
    UserDefaults::resetStandard();
    auto& again = UserDefaults::standard();
    EXPECT_EQ(again.string("text"), "hello");
    EXPECT_EQ(again.integer("count"), 3);
    EXPECT_EQ(again.date("when"), Date { 1e9 });
    EXPECT_TRUE(again.boolean("flag"));
    // A missing date is empty, but a missing integer reads as 0, the same as a stored 0; contains
    // tells the two apart.
    EXPECT_FALSE(again.date("missing"));
    EXPECT_EQ(again.integer("missing"), 0);

    // Setting a null value takes the key out instead of storing a null.
    again.set("text", Value());
    EXPECT_FALSE(again.contains("text"));
}

TEST_F(UserDefaultsTest, OnlyAChangedValueIsWrittenAgain)
{
    auto& defaults = UserDefaults::standard();
    defaults.set("user", "A");
    defaults.set("count", 1);
    ASSERT_TRUE(defaults.synchronize());
    // The file gone, a synchronize that writes anything brings it back.
    ASSERT_TRUE(FileSystem::remove(defaults.path()));
    // Equal values of the same kind leave nothing to write: synchronize still succeeds, but the
    // file stays gone.
    defaults.set("user", "A");
    defaults.set("count", 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(FileSystem::exists(defaults.path()));
    // A number of another kind is another value to store, though it compares equal.
    defaults.set("count", 1.0);
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_TRUE(FileSystem::exists(defaults.path()));
    ASSERT_TRUE(FileSystem::remove(defaults.path()));
    // Only this key changes, yet count must come back as a real too, because the file was removed
    // and has to be written whole.
    defaults.set("user", "B");
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().string("user"), "B");
    EXPECT_TRUE(UserDefaults::standard().object("count").isReal());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilSetAndAreNotStored)
{
    auto& defaults = UserDefaults::standard();
    defaults.registerDefaults(Dictionary { { "sound", true } });
    EXPECT_TRUE(defaults.boolean("sound"));
    defaults.set("sound", false);
    EXPECT_FALSE(defaults.boolean("sound"));
    // Removing takes away only the set value, so the registered true shows through again.
    defaults.remove("sound");
    EXPECT_TRUE(defaults.boolean("sound"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
}

TEST_F(UserDefaultsTest, CorruptFileStartsEmpty)
{
    // The garbage has to be in place before the first call of standard() in this test, which is
    // what loads it.
    FileSystem::writeFileAtomically(Paths::preferences() + "/UserDefaults.plist", std::string_view("garbage"));
    EXPECT_TRUE(UserDefaults::standard().dictionaryRepresentation().empty());
}

TEST_F(UserDefaultsTest, PreferredLanguages)
{
    auto& defaults = UserDefaults::standard();
    defaults.set(UserDefaults::AppleLanguagesKey, Array { "de", "en" });
    EXPECT_EQ(defaults.preferredLanguages(), (std::vector<std::string> { "de", "en" }));
    // An empty list is not handed back as it is: the caller still gets at least one language.
    defaults.set(UserDefaults::AppleLanguagesKey, Array {});
    EXPECT_FALSE(defaults.preferredLanguages().empty());
}
