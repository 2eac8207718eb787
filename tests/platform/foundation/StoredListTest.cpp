/*
 * Checks what becomes of a stored list that cannot be used: it moves to a dated name beside its
 * place, one line goes to the log, and the reader gets nothing. The fixture fixes the date, so a
 * test can work out the dated name beforehand with asideName, and it collects the log lines for
 * counting. Tests write bytes into a temporary home, read them through StoredList or UserDefaults,
 * and then look at both the old place and the new one.
 */
#include "TempHome.h"

#include <foundation/DateSource.h>
#include <foundation/Log.h>
#include <foundation/Plist.h>
#include <foundation/StoredList.h>
#include <foundation/UserDefaults.h>

#include <support/CraftedList.h>

#include <gtest/gtest.h>

#include <cctype>

using namespace Foundation;

namespace {

// Whether name is prefix, "-damaged-", eight digits, "-", six digits and then suffix.
bool isAsideName(std::string const& name, std::string const& prefix, std::string const& suffix)
{
    std::string const middle = "-damaged-";
    // Fifteen characters. The whole length is compared first, so the offsets below stay inside
    // name and nothing extra can hide between the parts.
    size_t const stamp = 8 + 1 + 6;
    if (name.size() != prefix.size() + middle.size() + stamp + suffix.size())
        return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.compare(prefix.size(), middle.size(), middle) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    auto digits = name.substr(prefix.size() + middle.size(), stamp);
    for (size_t i = 0; i < digits.size(); ++i) {
        // Index 8 is the hyphen, as in 12345678-123456; the other places take digits. The cast is
        // needed because isdigit is undefined for negative char values.
        bool ok = i == 8 ? digits[i] == '-' : std::isdigit(static_cast<unsigned char>(digits[i])) != 0;
        if (!ok)
            return false;
    }
    return true;
}

// Built from both ends of the data, so zero bytes within the list are kept.
std::string binary(Value const& value)
{
    auto data = Plist::toBinary(value);
    return std::string(data.begin(), data.end());
}

// The log sink holds this fixture's pointer, so TearDown has to remove it before the members go.
// Date, sink and standard defaults belong to the process and would otherwise reach into later
// tests.
class StoredListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::setSink([this](std::string_view line) { lines.emplace_back(line); });
        DateSource::setFixed(Date { 1700000000.0 });
    }
    void TearDown() override
    {
        DateSource::reset();
        Log::setSink(nullptr);
        UserDefaults::resetStandard();
    }

    // Returns the full path. The same name can be written again after a reading, since an unusable
    // file has been moved away by then.
    std::string write(std::string const& name, std::string_view bytes)
    {
        auto path = Paths::join(home.path, name);
        EXPECT_TRUE(FileSystem::writeFileAtomically(path, bytes));
        return path;
    }

    TempHome home;
    std::vector<std::string> lines;
};

}

// A stored list that cannot be read, or is not the kind kept there, is kept beside its place under a
// dated name, byte for byte, the log says so once, and the caller goes on without it.
TEST_F(StoredListTest, WhatCannotBeReadIsSetAsideOnce)
{
    auto wrapping = TestSupport::wrappingCountList();
    struct Case {
        char const* what;
        std::string bytes;
        StoredList::Kind kind;
        char const* why;
    };
    // An empty kind expects a dictionary, as the array case shows. The last two lists are well
    // formed and refused for their size alone: 2000 characters exceed the 1024 bytes allowed, and
    // the two-entry dictionary goes past the limits given with it.
    std::vector<Case> cases {
        { "the 59-byte list", wrapping, {}, "damaged" },
        { "not a list", "garbage", {}, "damaged" },
        { "an array where a dictionary is kept", Plist::toXML(Array { 1 }), {}, "not a dictionary" },
        { "larger than such a list is written", Plist::toXML(Dictionary { { "k", std::string(2000, 'x') } }), { Value::Type::Dictionary, 1024, {} },
            "larger than" },
        { "more than it may hold", binary(Dictionary { { "a", 1 }, { "b", 2 } }), { Value::Type::Dictionary, Plist::MaxListBytes, { 2, 1024 } },
            "more than" },
    };
    // Worked out once for all cases, since the fixed date gives each the same name.
    auto aside = Paths::join(home.path, StoredList::asideName("List.plist", Date::now()));
    for (auto const& c : cases) {
        lines.clear();
        auto path = write("List.plist", c.bytes);
        EXPECT_FALSE(StoredList::read(path, c.kind)) << c.what;
        EXPECT_FALSE(FileSystem::exists(path)) << c.what;
        EXPECT_EQ(FileSystem::readText(aside), c.bytes) << c.what;
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(aside), std::string::npos) << lines[0];
        // Nothing is there any more: the next reading is quiet.
        EXPECT_FALSE(StoredList::read(path, c.kind)) << c.what;
        EXPECT_EQ(lines.size(), 1u) << c.what;
        // Frees the dated name for the next case. Left in place, it would push the next list to a
        // numbered name, and aside would still hold the old bytes.
        FileSystem::remove(aside);
    }

    // A sound list reads and stays; one set aside within the same second as another keeps both.
    lines.clear();
    auto sound = write("List.plist", Plist::toXML(Dictionary { { "k", 1 } }));
    EXPECT_EQ(StoredList::read(sound), Value(Dictionary { { "k", 1 } }));
    EXPECT_TRUE(FileSystem::exists(sound));
    EXPECT_TRUE(lines.empty());
    // Neither text is a list, and the clock stands still, so both ask for the same dated name.
    write("List.plist", "first");
    StoredList::read(sound);
    write("List.plist", "second");
    StoredList::read(sound);
    EXPECT_EQ(FileSystem::readText(aside), "first");
    // The extension ".plist" has six characters. Cutting them and adding "-2.plist" puts the
    // number before the extension; the first list keeps the plain dated name and is not
    // overwritten.
    auto numbered = aside.substr(0, aside.size() - 6) + "-2.plist";
    EXPECT_EQ(FileSystem::readText(numbered), "second");
}

TEST_F(StoredListTest, TheDatedNameKeepsTheExtensionAndAHiddenName)
{
    auto name = StoredList::asideName("UserDefaults.plist", Date::now());
    EXPECT_TRUE(isAsideName(name, "UserDefaults", ".plist")) << name;
    // The leading dot belongs to the name and starts no extension; only the last dot does.
    name = StoredList::asideName(".ImportAttempts.plist", Date::now());
    EXPECT_TRUE(isAsideName(name, ".ImportAttempts", ".plist")) << name;
    // A date far outside the calendar must still give eight and six digits, and a name without an
    // extension gets none.
    name = StoredList::asideName("Journal", Date { 1e300 });
    EXPECT_TRUE(isAsideName(name, "Journal", "")) << name;
}

// The defaults stored as the 59-byte list: empty defaults, the list kept aside, said once; what is
// set then is written to a fresh list that reads back.
TEST_F(StoredListTest, DamagedDefaultsStartEmptyAndAreKept)
{
    auto path = Paths::join(Paths::preferences(), UserDefaults::FileName);
    ASSERT_TRUE(FileSystem::createDirectories(Paths::preferences()));
    ASSERT_TRUE(FileSystem::writeFileAtomically(path, std::string_view(TestSupport::wrappingCountList())));
    // Drops the instance in memory, so the next use of standard reads the file just written.
    UserDefaults::resetStandard();
    EXPECT_TRUE(UserDefaults::standard().dictionaryRepresentation().empty());
    auto aside = Paths::join(Paths::preferences(), StoredList::asideName(UserDefaults::FileName, Date::now()));
    EXPECT_EQ(FileSystem::readText(aside), TestSupport::wrappingCountList());
    EXPECT_EQ(lines.size(), 1u);
    UserDefaults::standard().set("LastUser", "someone");
    // Written out before the reset below, which discards what is only in memory; "someone" can
    // then come only from the file.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().string("LastUser"), "someone");
    // Still the one line from the damaged list: the fresh one is read without complaint.
    EXPECT_EQ(lines.size(), 1u);
}
