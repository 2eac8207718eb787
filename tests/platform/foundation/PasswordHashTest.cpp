// Argon2id password hashes: the standard self-describing text with the chosen cost, a fresh salt each
// time, exact verification, and stored texts that are malformed or ask for an unreasonable cost.
#include <foundation/Locale.h>
#include <foundation/PasswordHash.h>

#include <gtest/gtest.h>

using Foundation::PasswordHash;

// Genuine hashes are fed back to the verifier, first with the right password and near misses, then
// with the header in front of the salt rewritten or the end cut off. Each test makes its own
// hashes, so neither relies on the other or on the order they run in. A last test, unrelated to
// passwords, compares language names by code.
TEST(PasswordHashTest, HashesVerifyOnlyTheirPassword)
{
    auto hash = PasswordHash::argon2id("correct horse");
    EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
    EXPECT_TRUE(PasswordHash::isArgon2id(hash));
    EXPECT_NE(hash, PasswordHash::argon2id("correct horse")) << "a fresh salt each time";
    EXPECT_TRUE(PasswordHash::verifyArgon2id(hash, "correct horse"));
    for (char const* wrong : { "Correct horse", "correct hors", "", "correct horse " })
        EXPECT_FALSE(PasswordHash::verifyArgon2id(hash, wrong)) << wrong;
    // An empty password is hashed and verified like any other, although it was refused just above
    // for a hash of another password.
    EXPECT_TRUE(PasswordHash::verifyArgon2id(PasswordHash::argon2id(""), ""));
}

TEST(PasswordHashTest, MalformedOrCostlyStoredTextsAreRefused)
{
    auto hash = PasswordHash::argon2id("x");
    // The first "p=1" is in the header, so the next "$" starts the salt and digest: this keeps
    // "$salt$digest" and drops the costs.
    auto salted = hash.substr(hash.find("$", hash.find("p=1")));
    // The password tried is the one the tail was made from, so no refusal can be put down to a
    // wrong password.
    for (std::string stored : {
             std::string(),
             std::string("plain"),
             std::string("$argon2i$v=19$m=19456,t=2,p=1") + salted,
             std::string("$argon2id$v=19$m=1048576,t=2,p=1") + salted,
             std::string("$argon2id$v=19$m=19456,t=100,p=1") + salted,
             std::string("$argon2id$v=19$m=x,t=2,p=1") + salted,
             // 2^54 KiB: as bytes, 2^64 wraps to nothing.
             std::string("$argon2id$v=19$m=18014398509481984,t=2,p=1") + salted,
             hash.substr(0, hash.size() - 4),
         })
        EXPECT_FALSE(PasswordHash::verifyArgon2id(stored, "x")) << stored;
}

TEST(LocaleTest, LanguagesAreNamedInTheirOwnLanguage)
{
    struct Case {
        char const* code;
        char const* name;
    };
    for (auto c : { Case { "en", "English" }, Case { "ru", "Русский" }, Case { "de", "Deutsch" }, Case { "es", "Español" },
             Case { "it", "Italiano" }, Case { "fr", "Français" } })
        EXPECT_EQ(Foundation::Locale::nativeLanguageName(c.code), c.name);
}
