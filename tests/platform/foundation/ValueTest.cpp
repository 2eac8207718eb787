/*
 * Puts the dictionary through insertion, lookup, replacement, removal, copying and comparison,
 * using integer-numbered keys so that the expected order can be computed. The same steps run at
 * several sizes, and each result is checked both by walking the entries and by looking keys up,
 * since order and lookup can break separately.
 */
#include <foundation/Value.h>

#include <gtest/gtest.h>

#include <string>

using namespace Foundation;

namespace {

std::string key(int i)
{
    return "key-" + std::to_string(i);
}

}

// Small dictionaries are scanned, larger ones keep an index: both must behave alike, across the size
// where one turns into the other.
TEST(ValueTest, DictionaryKeepsInsertionOrderAndFindsEveryKey)
{
    for (int count : { 0, 1, 8, 9, 17, 1000 }) {
        Dictionary d;
        // Keys go in from the highest number down, so insertion order differs from ascending
        // order: with 9 entries the walk must give key-8 first and key-0 last.
        for (int i = count - 1; i >= 0; --i)
            d.set(key(i), i);
        ASSERT_EQ(d.size(), size_t(count));
        int expected = count - 1;
        for (auto const& [name, value] : d) {
            EXPECT_EQ(name, key(expected));
            EXPECT_EQ(value, Value(expected));
            --expected;
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(d.get(key(i)), Value(i)) << count;
        EXPECT_FALSE(d.contains("absent"));
        EXPECT_TRUE(d.get("absent").isNull());
    }
}

TEST(ValueTest, DictionaryReplacesInPlaceAndRemovesKeepingTheRest)
{
    for (int count : { 6, 200 }) {
        Dictionary d;
        for (int i = 0; i < count; ++i)
            d[key(i)] = i;
        // Replacing must not move the entry to the end: key-2 stays third.
        d.set(key(2), "replaced");
        EXPECT_EQ(d.keys()[2], key(2));
        EXPECT_EQ(d.get(key(2)), Value("replaced"));
        EXPECT_EQ(d.size(), size_t(count));

        EXPECT_TRUE(d.remove(key(0)));
        EXPECT_FALSE(d.remove(key(0)));
        EXPECT_TRUE(d.remove(key(count - 1)));
        EXPECT_EQ(d.size(), size_t(count - 2));
        EXPECT_EQ(d.keys().front(), key(1));
        // Removing the first entry shifts the others, so positions remembered from before would be
        // wrong. With 200 entries, key-1 to key-198 must still be found.
        for (int i = 1; i < count - 1; ++i)
            EXPECT_TRUE(d.contains(key(i))) << i;

        // A copy finds its keys on its own; changing it leaves the original alone.
        Dictionary copy = d;
        copy.set("added", true);
        copy[key(1)] = "changed";
        EXPECT_TRUE(copy.contains("added"));
        EXPECT_FALSE(d.contains("added"));
        EXPECT_EQ(d.get(key(1)), Value(1));
        d.clear();
        EXPECT_FALSE(d.contains(key(1)));
        // Filling the dictionary again after clear shows that no old key or position is left over.
        d.set("again", 1);
        EXPECT_EQ(d.keys(), std::vector<std::string> { "again" });
    }
}

TEST(ValueTest, DictionariesEqualWhateverTheirOrder)
{
    Dictionary a, b;
    for (int i = 0; i < 50; ++i) {
        a.set(key(i), i);
        // The same pairs arrive in reverse: the first round puts key-0 into one and key-49 into
        // the other.
        b.set(key(49 - i), 49 - i);
    }
    EXPECT_EQ(a, b);
    b.set(key(3), "other");
    EXPECT_NE(a, b);
}
