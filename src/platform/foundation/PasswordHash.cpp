#include "PasswordHash.h"

#include <sodium.h>

#include <string>

namespace Foundation {

namespace {

bool ready()
{
    static bool const initialised = sodium_init() >= 0;
    return initialised;
}

// Stored parameters above these would only serve to stall a login or exhaust memory.
constexpr unsigned long long MaxOpsLimit = 16;
constexpr size_t MaxMemLimit = 256u * 1024u * 1024u;

}

std::string PasswordHash::argon2id(std::string_view password)
{
    if (!ready())
        return {};
    char out[crypto_pwhash_STRBYTES] {};
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), OpsLimit, MemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool PasswordHash::isArgon2id(std::string_view stored)
{
    return stored.starts_with("$argon2id$v=") && stored.size() < crypto_pwhash_STRBYTES;
}

bool PasswordHash::verifyArgon2id(std::string_view stored, std::string_view typed)
{
    if (!ready() || !isArgon2id(stored))
        return false;
    // Check the cost the stored text asks for before running it.
    std::string text(stored);
    unsigned long long ops = 0;
    size_t mem = 0;
    auto m = text.find("$m=");
    auto t = text.find(",t=");
    if (m == std::string::npos || t == std::string::npos)
        return false;
    try {
        // In kibibytes: judged before it is turned into bytes, which could wrap.
        auto kibibytes = std::stoull(text.substr(m + 3));
        if (kibibytes > MaxMemLimit / 1024u)
            return false;
        mem = size_t(kibibytes) * 1024u;
        ops = std::stoull(text.substr(t + 3));
    } catch (...) {
        return false;
    }
    if (ops < 1 || ops > MaxOpsLimit || mem > MaxMemLimit)
        return false;
    return crypto_pwhash_str_verify(text.c_str(), typed.data(), typed.size()) == 0;
}

}
