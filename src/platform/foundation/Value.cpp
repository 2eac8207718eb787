/*
 * Implements the value tree and its insertion-ordered dictionary. A Dictionary keeps its entries
 * in a vector and, when it is large or reserved to be, a slot table of positions into that vector.
 * Lookups go through position() and new keys through append(), and whatever shifts entries must
 * rebuild or drop the table. Value wraps a variant and reads it in two ways: the "to" methods
 * convert, while the "as" methods give the held kind or an empty result. Failed lookups give a
 * shared null, so reads can be chained without checks.
 */
#include "Value.h"

#include "DateSource.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/random.h>

namespace Foundation {

Date Date::now()
{
    // The date source lets tests set the wall clock.
    return DateSource::now();
}

namespace {

// SipHash-1-3 under a key drawn once per process: the index of a dictionary built from outside input
// cannot be filled with keys that collide, as it could under a fixed hash.
struct HashKey {
    uint64_t k0 { 0 };
    uint64_t k1 { 0 };
};

HashKey const& hashKey()
{
    // Drawn on first use and then fixed: slot tables store bits of hashes made under this key, so
    // a second key would make entries already indexed unfindable.
    static HashKey const s_key = [] {
        HashKey key;
        uint64_t words[2] = { 0, 0 };
        // GRND_NONBLOCK makes the call fail rather than wait for the system's random pool; a
        // failed or short read takes the fallback.
        if (::getrandom(words, sizeof words, GRND_NONBLOCK) != ssize_t(sizeof words)) {
            // No randomness yet this early: the clock and an address still make the key unknown ahead.
            words[0] = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
            words[1] = uint64_t(reinterpret_cast<uintptr_t>(&key)) ^ uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        }
        key.k0 = words[0];
        key.k1 = words[1];
        return key;
    }();
    return s_key;
}

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

uint64_t keyHash(std::string_view text)
{
    auto const& key = hashKey();
    uint64_t v0 = 0x736f6d6570736575ull ^ key.k0;
    uint64_t v1 = 0x646f72616e646f6dull ^ key.k1;
    uint64_t v2 = 0x6c7967656e657261ull ^ key.k0;
    uint64_t v3 = 0x7465646279746573ull ^ key.k1;
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
    size_t length = text.size();
    size_t whole = length & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m;
        // memcpy reads the eight bytes whatever their alignment. The result follows the machine's
        // byte order, which is enough for hashes compared only within the process.
        std::memcpy(&m, bytes + i, 8);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The last block holds the length in its top byte and the remaining bytes below it. For a
    // 10-byte key the loop above takes 8 bytes, the other two land in the low 16 bits and 10 goes
    // on top.
    uint64_t last = uint64_t(length & 0xff) << 56;
    for (size_t i = 0; i < (length & 7); ++i)
        last |= uint64_t(bytes[whole + i]) << (8 * i);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// Dictionaries up to this size are scanned; larger ones keep an index.
constexpr size_t kScannedEntries = 8;
// The high half of a slot holds the high half of its key's hash.
constexpr uint64_t kTagBits = 0xffffffff00000000ull;

}

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    reserve(entries.size());
    // Going through set() keeps keys unique: a = 1, b = 2, a = 3 ends as a = 3, b = 2, with a
    // still first.
    for (auto const& entry : entries)
        set(entry.first, entry.second);
}

// The slots can be copied as they are: they hold positions, not pointers, and the copy has the
// same entries in the same order under the same hash key.
Dictionary::Dictionary(Dictionary const& other)
    : m_entries(other.m_entries)
    , m_slots(other.m_slots ? std::make_unique<std::vector<uint64_t>>(*other.m_slots) : nullptr)
{
}

Dictionary::Dictionary(Dictionary&& other) noexcept = default;
Dictionary& Dictionary::operator=(Dictionary&& other) noexcept = default;
Dictionary::~Dictionary() = default;

Dictionary& Dictionary::operator=(Dictionary const& other)
{
    if (this != &other) {
        m_entries = other.m_entries;
        m_slots = other.m_slots ? std::make_unique<std::vector<uint64_t>>(*other.m_slots) : nullptr;
    }
    return *this;
}

void Dictionary::reserve(size_t count)
{
    m_entries.reserve(count);
    // Building the table now saves rebuilds during growth: reserve(100) asks for 200 slots and
    // gets 256, enough for 128 entries.
    if (count > kScannedEntries && (!m_slots || m_slots->size() < 2 * count))
        rebuildIndex(2 * count);
}

// Needs a table with a free slot, or the probe would not end, and a key not yet indexed. The low
// hash bits choose the slot. The position is stored plus one, so that the first entry differs from
// a free slot.
void Dictionary::index(size_t position, uint64_t hash)
{
    auto& slots = *m_slots;
    size_t mask = slots.size() - 1;
    size_t slot = size_t(hash) & mask;
    while (slots[slot] != 0)
        slot = (slot + 1) & mask;
    slots[slot] = (hash & kTagBits) | uint64_t(position + 1);
}

void Dictionary::rebuildIndex(size_t capacity)
{
    // The slot count must be a power of two for the masks in index() and position() to work: a
    // request for 18 gives 32.
    size_t count = 16;
    while (count < capacity)
        count *= 2;
    if (!m_slots)
        m_slots = std::make_unique<std::vector<uint64_t>>();
    m_slots->assign(count, 0);
    for (size_t i = 0; i < m_entries.size(); ++i)
        index(i, keyHash(m_entries[i].first));
}

std::optional<size_t> Dictionary::position(std::string_view key, uint64_t hash) const
{
    if (!m_slots) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first == key)
                return i;
        }
        return std::nullopt;
    }
    auto const& slots = *m_slots;
    size_t mask = slots.size() - 1;
    // A free slot proves the key absent, since index() would have used it. This holds because
    // remove() rebuilds the table instead of freeing single slots, which would cut probe runs in
    // two.
    for (size_t slot = size_t(hash) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
        if ((slots[slot] & kTagBits) != (hash & kTagBits))
            continue;
        size_t at = size_t(slots[slot] & ~kTagBits) - 1;
        if (m_entries[at].first == key)
            return at;
    }
    return std::nullopt;
}

std::optional<size_t> Dictionary::position(std::string_view key) const
{
    return position(key, m_slots ? keyHash(key) : 0);
}

void Dictionary::append(std::string key, Value value, uint64_t hash)
{
    m_entries.emplace_back(std::move(key), std::move(value));
    // The new entry is already stored, so a rebuild picks it up and index() must not run as well.
    // Without reserve(), the ninth entry creates 32 slots and the seventeenth raises them to 64.
    size_t count = m_entries.size();
    // At most half full, so that probes stay short; small dictionaries have no index.
    if (!m_slots ? count > kScannedEntries : 2 * count > m_slots->size())
        rebuildIndex(2 * count);
    else if (m_slots)
        index(count - 1, hash);
}

bool Dictionary::contains(std::string_view key) const
{
    return position(key).has_value();
}

// The pointer aims into m_entries, so adding or removing a key can leave it dangling.
Value const* Dictionary::find(std::string_view key) const
{
    auto at = position(key);
    return at ? &m_entries[*at].second : nullptr;
}

Value* Dictionary::find(std::string_view key)
{
    auto at = position(key);
    return at ? &m_entries[*at].second : nullptr;
}

Value const& Dictionary::get(std::string_view key) const
{
    if (auto const* value = find(key))
        return *value;
    return Value::null();
}

void Dictionary::set(std::string key, Value value)
{
    uint64_t hash = m_slots ? keyHash(key) : 0;
    // A key already present keeps its place in the order; only its value changes.
    if (auto at = position(key, hash)) {
        m_entries[*at].second = std::move(value);
        return;
    }
    append(std::move(key), std::move(value), hash);
}

bool Dictionary::remove(std::string_view key)
{
    auto at = position(key);
    if (!at)
        return false;
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(*at));
    // Erasing moves the later entries down by one, which makes their stored positions wrong, so
    // the table is built anew. With eight or fewer left it is dropped and position() scans again.
    if (m_entries.size() > kScannedEntries)
        rebuildIndex(2 * m_entries.size());
    else
        m_slots.reset();
    return true;
}

// An absent key is added with a null value, so even a mere read through this overload can grow the
// dictionary.
Value& Dictionary::operator[](std::string_view key)
{
    uint64_t hash = m_slots ? keyHash(key) : 0;
    if (auto at = position(key, hash))
        return m_entries[*at].second;
    append(std::string(key), Value(), hash);
    return m_entries.back().second;
}

std::vector<std::string> Dictionary::keys() const
{
    std::vector<std::string> result;
    result.reserve(m_entries.size());
    for (auto const& entry : m_entries)
        result.push_back(entry.first);
    return result;
}

bool Dictionary::operator==(Dictionary const& other) const
{
    // With equal sizes and unique keys, finding each entry of one side in the other is enough.
    if (size() != other.size())
        return false;
    // Key order does not make two dictionaries different.
    for (auto const& entry : m_entries) {
        auto const* theirs = other.find(entry.first);
        if (!theirs || !(*theirs == entry.second))
            return false;
    }
    return true;
}

Value::Value(Value const& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(Value const& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

Value const& Value::null()
{
    // The empty values below are never destroyed: workers still running while the process exits
    // read values after main has returned.
    static Value const& s_null = *new Value;
    return s_null;
}

bool Value::toBool() const
{
    // type() is the variant's index cast to Type, so the enumerators must stay in the order of the
    // variant's alternatives for the std::get calls to match.
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value);
    case Type::Integer:
        return std::get<int64_t>(m_value) != 0;
    case Type::Real:
        return std::get<double>(m_value) != 0.0;
    case Type::String: {
        // The platform's boolValue: "Y", "y", "T", "t" or a non-zero leading digit means yes.
        auto const& s = std::get<std::string>(m_value);
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n'))
            ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        // Skipping zeros makes "-07" true by its 7, while "0" runs out and "0.5" stops at the
        // point, both false.
        while (i < s.size() && s[i] == '0')
            ++i;
        if (i >= s.size())
            return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
        return false;
    }
}

// Casting a double outside the range of int64_t is undefined, so both ends are handled first. The
// upper bound is 2^63, one more than the largest int64_t, hence >=. In range the fraction is cut:
// -2.9 gives -2.
static int64_t clampToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return int64_t(d);
}

int64_t Value::toInt() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value) ? 1 : 0;
    case Type::Integer:
        return std::get<int64_t>(m_value);
    case Type::Real:
        return clampToInt64(std::get<double>(m_value));
    case Type::String:
        return leadingInteger(std::get<std::string>(m_value));
    default:
        return 0;
    }
}

double Value::toDouble() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value) ? 1.0 : 0.0;
    case Type::Integer:
        return double(std::get<int64_t>(m_value));
    case Type::Real:
        return std::get<double>(m_value);
    case Type::String:
        return leadingDouble(std::get<std::string>(m_value));
    case Type::Date:
        return std::get<Date>(m_value).seconds;
    default:
        return 0.0;
    }
}

std::string Value::toString() const
{
    switch (type()) {
    case Type::String:
        return std::get<std::string>(m_value);
    case Type::Bool:
        return std::get<bool>(m_value) ? "1" : "0";
    case Type::Integer:
        return std::to_string(std::get<int64_t>(m_value));
    case Type::Real: {
        double d = std::get<double>(m_value);
        char buffer[64];
        // Fifteen digits hide binary rounding: 0.1 + 0.2 prints as 0.3, and 2.0 as 2.
        std::snprintf(buffer, sizeof buffer, "%.15g", d);
        return buffer;
    }
    default:
        return {};
    }
}

// Nothing is converted: an Integer 5 gives an empty text here but "5" from toString().
std::string const& Value::asString() const
{
    static std::string const& s_empty = *new std::string;
    if (auto const* s = std::get_if<std::string>(&m_value))
        return *s;
    return s_empty;
}

Data const& Value::asData() const
{
    static Data const& s_empty = *new Data;
    if (auto const* d = std::get_if<Data>(&m_value))
        return *d;
    return s_empty;
}

Array const& Value::asArray() const
{
    static Array const& s_empty = *new Array;
    if (auto const* a = std::get_if<Array>(&m_value))
        return *a;
    return s_empty;
}

Dictionary const& Value::asDictionary() const
{
    static Dictionary const& s_empty = *new Dictionary;
    if (auto const* d = std::get_if<Dictionary>(&m_value))
        return *d;
    return s_empty;
}

std::optional<Date> Value::asDate() const
{
    if (auto const* d = std::get_if<Date>(&m_value))
        return *d;
    return std::nullopt;
}

// Whatever else is held, a text or number as well as null, is discarded for an empty array.
Array& Value::array()
{
    if (!isArray())
        m_value = Array {};
    return std::get<Array>(m_value);
}

Dictionary& Value::dictionary()
{
    if (!isDictionary())
        m_value = Dictionary {};
    return std::get<Dictionary>(m_value);
}

// Chained lookups need no checks between steps: if "a" is absent, ["a"]["b"] still ends in null.
Value const& Value::operator[](std::string_view key) const
{
    if (auto const* d = std::get_if<Dictionary>(&m_value))
        return d->get(key);
    return null();
}

Value const& Value::at(size_t index) const
{
    if (auto const* a = std::get_if<Array>(&m_value)) {
        if (index < a->size())
            return (*a)[index];
    }
    return null();
}

size_t Value::size() const
{
    if (auto const* a = std::get_if<Array>(&m_value))
        return a->size();
    if (auto const* d = std::get_if<Dictionary>(&m_value))
        return d->size();
    return 0;
}

bool Value::operator==(Value const& other) const
{
    // Numbers compare by value across their kinds, as number objects do.
    if (isNumber() && other.isNumber() && type() != other.type()) {
        // Comparing as doubles rounds large integers, so the Integer 2^53 + 1 equals the Real
        // 2^53.
        if (isReal() || other.isReal())
            return toDouble() == other.toDouble();
        return toInt() == other.toInt();
    }
    // Other differing kinds are unequal, "1" and 1 included. Containers compare their elements
    // through this operator again, so [1] equals [1.0].
    return m_value == other.m_value;
}

static size_t skipSpaceAndSign(std::string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

double leadingDouble(std::string_view text)
{
    bool negative;
    size_t i = skipSpaceAndSign(text, negative);
    // The number is copied because strtod needs a terminated string, which a string_view does not
    // promise; the copy also keeps hexadecimal and "inf" forms away from it.
    std::string digits;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            digits.push_back(c);
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0.0;
    // Exponents are read too ("1e3"), as the platform's scanner does.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent.push_back(text[j++]);
        size_t start = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            exponent.push_back(text[j++]);
        // An exponent without digits is dropped: "2e" gives 2, while "2e-3x" gives 0.002.
        if (j > start)
            digits += exponent;
    }
    double value = std::strtod(digits.c_str(), nullptr);
    return negative ? -value : value;
}

int64_t leadingInteger(std::string_view text)
{
    bool negative;
    size_t i = skipSpaceAndSign(text, negative);
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Checked before multiplying, so that value * 10 + 9 still fits; after an overflow the
        // remaining digits are passed over.
        if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + uint64_t(text[i] - '0');
    }
    // The smallest int64_t also comes this way, its magnitude being one above the maximum, and
    // gets its exact value; the negation below therefore cannot overflow.
    if (overflow || value > uint64_t(std::numeric_limits<int64_t>::max()))
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return negative ? -int64_t(value) : int64_t(value);
}

}
