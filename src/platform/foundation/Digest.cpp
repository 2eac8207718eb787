/*
 * Computes digests and message authentication codes through OpenSSL, and converts bytes to and
 * from their text forms: hexadecimal, Base64 and UUIDs. The digest and HMAC methods only pick an
 * algorithm and hand over to two shared helpers. New UUIDs are built from the random bytes and the
 * hexadecimal conversion found here. Nothing is kept between calls, so their order does not
 * matter.
 */
#include <foundation/Digest.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

namespace Foundation {

namespace {

// The buffer holds the largest digest OpenSSL makes and `length` receives the size really used, so
// one helper serves 16-byte MD5 and 32-byte SHA-256 alike. No digest is empty, so an empty result
// means failure.
Data evpDigest(EVP_MD const* md, std::string_view bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1)
        return {};
    return Data(out, out + length);
}

Data hmac(EVP_MD const* md, std::string_view key, std::string_view message)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty view may hold a null pointer; a real address with length 0 feeds the library
    // nothing and still gives it a valid pointer.
    static unsigned char const empty = 0;
    auto const* keyBytes = key.empty() ? &empty : reinterpret_cast<unsigned char const*>(key.data());
    auto const* messageBytes = message.empty() ? &empty : reinterpret_cast<unsigned char const*>(message.data());
    if (!HMAC(md, keyBytes, int(key.size()), messageBytes, message.size(), out, &length))
        return {};
    return Data(out, out + length);
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for "=" and white space too, so base64Decode() must deal with those before it calls
// this.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}

Data Digest::md5(std::string_view bytes) { return evpDigest(EVP_md5(), bytes); }
std::string Digest::md5Hex(std::string_view bytes) { return hex(md5(bytes), true); }
Data Digest::sha1(std::string_view bytes) { return evpDigest(EVP_sha1(), bytes); }
Data Digest::sha256(std::string_view bytes) { return evpDigest(EVP_sha256(), bytes); }
Data Digest::hmacSha1(std::string_view key, std::string_view message) { return hmac(EVP_sha1(), key, message); }
Data Digest::hmacSha256(std::string_view key, std::string_view message) { return hmac(EVP_sha256(), key, message); }

Data Digest::pbkdf2Sha256(std::string_view password, Data const& salt, int iterations, size_t length)
{
    Data out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()), iterations, EVP_sha256(),
            int(length), out.data())
        != 1)
        return {};
    return out;
}

bool Digest::constantTimeEquals(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp needs equal lengths. Only the contents are compared in constant time; a
    // difference in length shows at once.
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Digest::hex(Data const& bytes, bool upperCase)
{
    return hex(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()), upperCase);
}

std::string Digest::hex(std::string_view bytes, bool upperCase)
{
    char const* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    // The byte is unsigned so that 0x80 and above shift down to an index of 8 to 15 instead of a
    // negative one.
    for (unsigned char b : bytes) {
        result += digits[b >> 4];
        result += digits[b & 15];
    }
    return result;
}

std::string Digest::base64Encode(Data const& bytes)
{
    return base64Encode(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

std::string Digest::base64Encode(std::string_view bytes)
{
    std::string out;
    // Four characters for each group of three bytes begun: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto byte = [&](size_t k) { return uint32_t(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four indexes of 6 bits: "Man" gives 19, 22, 5 and 46,
        // which spell "TWFu".
        uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    size_t rest = bytes.size() - i;
    // The missing low bits are zero: "M" gives indexes 19 and 16, so "TQ==", and "Ma" gives
    // "TWE=".
    if (rest == 1) {
        uint32_t n = byte(i) << 16;
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Data> Digest::base64Decode(std::string_view text)
{
    Data out;
    out.reserve(text.size() / 4 * 3);
    uint32_t accumulator = 0;
    // Counts the bits not yet written out. Older bits may stay above them in the accumulator, but
    // the mask drops those. "TQ" brings 12 bits: the top 8 become 0x4d and the last 4 are
    // discarded.
    int bits = 0;
    int padding = 0;
    size_t symbols = 0;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (c == '=') {
            // At most two: counting on over a text of them could pass what an int holds.
            if (++padding > 2)
                return std::nullopt;
            continue;
        }
        int v = base64Value(c);
        // Padding may only end the text, so a symbol after "=" is refused.
        if (v < 0 || padding > 0)
            return std::nullopt;
        ++symbols;
        accumulator = (accumulator << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((accumulator >> bits) & 0xff));
        }
    }
    // One symbol over a multiple of four carries 6 bits, too few for a byte.
    if (padding > 2 || symbols % 4 == 1)
        return std::nullopt;
    // Padding may be absent, but when present it must fill the group: "TQ==" passes and "TQ=" does
    // not.
    if (padding > 0 && (symbols + size_t(padding)) % 4 != 0)
        return std::nullopt;
    return out;
}

Data Digest::randomBytes(size_t count)
{
    Data out(count);
    if (count > 0 && RAND_bytes(out.data(), int(count)) != 1)
        return {};
    return out;
}

std::string Digest::uuidString()
{
    auto bytes = randomBytes(16);
    if (bytes.size() != 16)
        bytes.assign(16, 0);
    // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become 10,
    // the variant: 0xc7 turns into 0x47 in the first and 0x87 in the second.
    bytes[6] = uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3f) | 0x80);
    auto digits = hex(bytes, true);
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) + "-"
        + digits.substr(20);
}

bool Digest::isUUID(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the shape is checked; the version and variant digits may have any value.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

bool Digest::sameUUID(std::string_view a, std::string_view b)
{
    // Besides refusing other text, this makes both 36 characters long, which std::equal relies on
    // because it is given no end for `b`.
    if (!isUUID(a) || !isUUID(b))
        return false;
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

std::string Digest::uppercaseUUID(std::string_view uuid)
{
    std::string out(uuid);
    for (auto& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}
