#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Digests, message authentication, Base64, secure random bytes and UUIDs (OpenSSL underneath).
class Digest {
public:
    static Data md5(std::string_view bytes);
    // 32 upper-case hexadecimal digits.
    static std::string md5Hex(std::string_view bytes);
    static Data sha1(std::string_view bytes);
    static Data sha256(std::string_view bytes);
    static Data hmacSha1(std::string_view key, std::string_view message);
    static Data hmacSha256(std::string_view key, std::string_view message);
    // PBKDF2-HMAC-SHA256; an empty result only when the library fails.
    static Data pbkdf2Sha256(std::string_view password, Data const& salt, int iterations, size_t length);
    // Compares without an early exit, so the time taken tells nothing about where texts differ.
    static bool constantTimeEquals(std::string_view a, std::string_view b);

    static std::string hex(Data const& bytes, bool upperCase = false);
    static std::string hex(std::string_view bytes, bool upperCase = false);

    // Standard alphabet ("+", "/"), "=" padding, no line breaks.
    static std::string base64Encode(std::string_view bytes);
    static std::string base64Encode(Data const& bytes);
    // Accepts the standard alphabet with or without padding and ignores white space; anything else
    // gives std::nullopt.
    static std::optional<Data> base64Decode(std::string_view text);

    // From the operating system's secure generator.
    static Data randomBytes(size_t count);
    // A new random (version 4) UUID, canonical form in upper case: 8-4-4-4-12 hexadecimal digits.
    static std::string uuidString();
    // True for the canonical 36-character form, in either case.
    static bool isUUID(std::string_view text);
    // Two UUIDs name the same thing whatever the letter case of their digits; false unless both are
    // UUIDs.
    static bool sameUUID(std::string_view a, std::string_view b);
    // The spelling of a UUID that compares as the same one in any letter case (upper case, as
    // uuidString makes them).
    static std::string uppercaseUUID(std::string_view uuid);
};

}
