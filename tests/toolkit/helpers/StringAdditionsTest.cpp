/*
 * Checks the text helpers (paths, digests, e-mail test, format filling) and the collection helpers
 * for sorting and deep copying. Path tests compare against the temporary home of the base fixture,
 * while the other tests need no state beyond their own values.
 */
#include "HelpersFixture.h"

#include <helpers/HXNSCollectionAdditions.h>
#include <helpers/HXNSStringAdditions.h>

using namespace Foundation;

class StringAdditionsTest : public HelpersFixture { };

TEST_F(StringAdditionsTest, FoldersAndPaths)
{
    EXPECT_EQ(HXNSStringAdditions::documentsPath(), home + "/Documents");
    EXPECT_EQ(HXNSStringAdditions::addDocumentsPath("a.txt"), home + "/Documents/a.txt");
    EXPECT_EQ(HXNSStringAdditions::addLibraryPath("x"), home + "/Library/x");
    EXPECT_EQ(HXNSStringAdditions::addCachesPath("x"), home + "/Library/Caches/x");
    EXPECT_EQ(HXNSStringAdditions::addTmpPath("x"), home + "/tmp/x");
    EXPECT_EQ(HXNSStringAdditions::addcontentBundlePath("x"), home + "/Library/Caches/Content.bundle/x");
    // The bundle lies outside the home, so its path is set here and cleared below; the base
    // TearDown does not do that.
    Paths::setBundle("/b");
    EXPECT_EQ(HXNSStringAdditions::addBundlePath("i.png"), "/b/i.png");
    Paths::setBundle({});
}

TEST_F(StringAdditionsTest, Md5Path2xAndUUID)
{
    EXPECT_EQ(HXNSStringAdditions::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    // The digest is written in upper-case hex digits.
    EXPECT_EQ(HXNSStringAdditions::md5("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
    // Hashing stops at the first zero byte, so these seven bytes give the digest of "abc".
    EXPECT_EQ(HXNSStringAdditions::md5(std::string_view("abc\0def", 7)), HXNSStringAdditions::md5("abc"));
    EXPECT_EQ(HXNSStringAdditions::path2x("images/a.png"), "images/a@2x.png");
    // The mark goes before the last dot; with no extension the result still ends in a dot.
    EXPECT_EQ(HXNSStringAdditions::path2x("images/a"), "images/a@2x.");
    EXPECT_EQ(HXNSStringAdditions::path2x("d.x/a.b.jpg"), "d.x/a.b@2x.jpg");
    auto uuid = NSStringUUID::stringWithNewUUID();
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
}

TEST_F(StringAdditionsTest, EmailTest)
{
    for (auto good : { "a@b.cd", "first.last+tag@mail.example.info", "X_Y%z@host-1.COM" })
        EXPECT_TRUE(HXNSStringAdditions::isContainsEmail(good)) << good;
    // The whole text has to match, so a leading or trailing space fails. The last domain part
    // takes two to four letters: "info" passes, while "c", "abcde" and "c1" do not. An underscore
    // is allowed before the @ but not after it.
    for (auto bad : { "", "a@b.c", "a@b.abcde", " a@b.cd", "a@b.cd ", "a@.cd", "@b.cd", "a@b", "a@@b.cd", "a@b.c1",
             "a b@c.de", "a@b_c.de" })
        EXPECT_FALSE(HXNSStringAdditions::isContainsEmail(bad)) << bad;
    // Linear time on a long text.
    EXPECT_FALSE(HXNSStringAdditions::isContainsEmail(std::string(200000, 'a') + "@" + std::string(200000, '.')));
}

// Placeholders take the arguments in order, and one without an argument becomes empty. In the last
// case %s and %@ vanish for that reason, while %n stays as plain text.
TEST_F(StringAdditionsTest, StringWithFormatFillsSafely)
{
    EXPECT_EQ(HXNSStringAdditions::stringWithFormat("%@ and %@", Array { "a", "b" }), "a and b");
    EXPECT_EQ(HXNSStringAdditions::stringWithFormat("%@ and %@!", Array { "a" }), "a and !");
    EXPECT_EQ(HXNSStringAdditions::stringWithFormat("%n%s%@", Array {}), "%n");
}

TEST_F(StringAdditionsTest, SortByKeyPathAndDeepCopies)
{
    Array array;
    // A null, integers and a fraction are mixed on purpose: null sorts first, and 2.5 falls
    // between 1 and 3.
    std::vector<std::pair<Value, char const*>> items { { 3, "c" }, { 1, "a" }, { Value(), "none" }, { 2.5, "b" } };
    for (auto const& [v, name] : items) {
        Dictionary info;
        info.set("v", v);
        Dictionary entry;
        entry.set("info", info);
        entry.set("name", name);
        array.push_back(entry);
    }
    // The key path leads through the nested dictionary: "info", then "v" inside it.
    HXNSMutableArrayAdditions::sortByKeyPath(array, "info.v", true);
    std::vector<std::string> names;
    for (auto const& e : array)
        names.push_back(e["name"].asString());
    EXPECT_EQ(names, (std::vector<std::string> { "none", "a", "b", "c" }));

    Array wrapped;
    for (auto t : { "b", "B", "a", "C" }) {
        Dictionary entry;
        entry.set("t", t);
        wrapped.push_back(entry);
    }
    // Descending and without regard to case. "b" and "B" are equal then and keep the order they
    // had.
    HXNSMutableArrayAdditions::sortByKeyPath(wrapped, "t", false, true);
    names.clear();
    for (auto const& e : wrapped)
        names.push_back(e["t"].asString());
    EXPECT_EQ(names, (std::vector<std::string> { "C", "b", "B", "a" }));
    // With case regarded, capitals come before small letters, so "B" leads and "a" follows "C".
    HXNSMutableArrayAdditions::sortByKeyPath(wrapped, "t", true, false);
    EXPECT_EQ(wrapped[0]["t"], Value("B"));

    Dictionary holder;
    holder.set("list", Array { 1, "x" });
    Array original;
    original.push_back(holder);
    auto copy = HXNSArrayAdditions::deepMutableCopy(original);
    // Changes a list two levels down; a copy that shared its inner containers would change the
    // original too.
    copy[0].dictionary()["list"].array().push_back(2);
    EXPECT_EQ(original[0]["list"].size(), 2u);
    EXPECT_EQ(copy[0]["list"].size(), 3u);
    auto dictCopy = HXNSDictionaryAdditions::deepMutableCopy(original[0].asDictionary());
    EXPECT_EQ(dictCopy, original[0].asDictionary());
}
