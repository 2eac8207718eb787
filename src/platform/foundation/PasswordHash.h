#pragma once

#include <string>
#include <string_view>

namespace Foundation {

// Slow salted password hashes in the standard self-describing "$argon2id$..." form (libsodium):
// 19 MiB of memory and 2 passes, so a stolen store is expensive to guess at, yet a login takes a
// fraction of a second. Verification compares in constant time.
class PasswordHash {
public:
    static constexpr unsigned long long OpsLimit = 2;
    static constexpr size_t MemLimit = 19u * 1024u * 1024u;

    // Empty only when the library fails (out of memory).
    static std::string argon2id(std::string_view password);
    static bool isArgon2id(std::string_view stored);
    static bool verifyArgon2id(std::string_view stored, std::string_view typed);
};

}
