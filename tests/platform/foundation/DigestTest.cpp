/*
 * Checks digests, Base64, UUIDs and random bytes. Digests are compared with published vectors,
 * Base64 is run both ways over the same table, and random output, which has no fixed value, is
 * checked for shape, length and difference between calls.
 */
#include <foundation/Digest.h>

#include <gtest/gtest.h>

#include <set>

using namespace Foundation;

TEST(DigestTest, KnownDigests)
{
    // md5Hex writes capitals, whereas hex() writes small letters; callers comparing texts depend
    // on the case.
    EXPECT_EQ(Digest::md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Digest::md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Digest::hex(Digest::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Digest::hex(Digest::hmacSha1("key", "The quick brown fox jumps over the lazy dog")),
        "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
    EXPECT_EQ(Digest::hex(Digest::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest::pbkdf2Sha256("password", Data { 's', 'a', 'l', 't' }, 1, 32).size(), 32u);
    EXPECT_TRUE(Digest::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(Digest::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(Digest::constantTimeEquals("abc", "ab"));
}

TEST(DigestTest, Base64RoundTripAndRejects)
{
    struct Case {
        char const* plain;
        char const* encoded;
    } cases[] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foobar", "Zm9vYmFy" },
        { "\xfb\xff", "+/8=" } };
    for (auto const& c : cases) {
        EXPECT_EQ(Digest::base64Encode(std::string_view(c.plain)), c.encoded);
        auto decoded = Digest::base64Decode(c.encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
    }
    // Long input gets no line breaks.
    EXPECT_EQ(Digest::base64Encode(std::string(300, 'x')).find('\n'), std::string::npos);
    EXPECT_TRUE(Digest::base64Decode("Zm9v\nYmFy"));
    // In turn: a foreign character, a lone character with too few bits for a byte, padding before
    // the end, and one padding sign too many.
    for (auto bad : { "Zm9v!", "Z", "Zm=v", "Zg===" })
        EXPECT_FALSE(Digest::base64Decode(bad)) << bad;
}

TEST(DigestTest, UUIDsAndRandomBytes)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto uuid = Digest::uuidString();
        EXPECT_TRUE(Digest::isUUID(uuid)) << uuid;
        EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
        // Index 14 follows two groups of 8 and 4 digits with their hyphens, and holds the version
        // digit.
        EXPECT_EQ(uuid[14], '4');
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(Digest::isUUID("not-a-uuid"));
    EXPECT_EQ(Digest::randomBytes(20).size(), 20u);
    EXPECT_NE(Digest::randomBytes(16), Digest::randomBytes(16));
}
