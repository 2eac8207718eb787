#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Foundation {

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double seconds { 0 };

    static Date now();
    static Date fromReferenceSeconds(double secondsSince2001) { return { secondsSince2001 + kReferenceOffset }; }
    double referenceSeconds() const { return seconds - kReferenceOffset; }
    Date adding(double interval) const { return { seconds + interval }; }
    double timeIntervalSince(Date other) const { return seconds - other.seconds; }

    auto operator<=>(Date const&) const = default;

    // Seconds between 1970-01-01 and 2001-01-01, the epoch property lists count from.
    static constexpr double kReferenceOffset = 978307200.0;
};

using Data = std::vector<uint8_t>;

class Value;
using Array = std::vector<Value>;

// A dictionary that keeps its keys in insertion order, as property lists and JSON objects written by
// this system do. Keys are found through a hashed index once there are more than a few of them, so
// building a dictionary of n keys from outside input costs time linear in n; the hash is keyed with a
// random value per process, so no set of keys chosen in advance makes the index slow. Removing a key
// costs time linear in the size. A key must not be changed through an iterator.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(Dictionary const& other);
    Dictionary(Dictionary&& other) noexcept;
    Dictionary& operator=(Dictionary const& other);
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    bool contains(std::string_view key) const;
    Value const* find(std::string_view key) const;
    Value* find(std::string_view key);
    // The value for key, or a null value when absent.
    Value const& get(std::string_view key) const;
    void set(std::string key, Value value);
    bool remove(std::string_view key);
    Value& operator[](std::string_view key);
    Value const& operator[](std::string_view key) const;
    void reserve(size_t count);

    // Defined after Value, which must be complete for them (clang insists).
    size_t size() const;
    bool empty() const;
    void clear();
    std::vector<std::string> keys() const;

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::vector<Entry>::iterator begin();
    std::vector<Entry>::iterator end();

    bool operator==(Dictionary const& other) const;

private:
    std::optional<size_t> position(std::string_view key) const;
    std::optional<size_t> position(std::string_view key, uint64_t hash) const;
    // Appends a key not yet present; `hash` is its hash when the dictionary has an index.
    void append(std::string key, Value value, uint64_t hash);
    void rebuildIndex(size_t capacity);
    void index(size_t position, uint64_t hash);

    // Open addressing with linear probing: each slot holds a position in m_entries plus one (0 when
    // free) and, in its high half, the high half of the key's hash, so that a probe rarely has to look
    // at an entry whose key differs. None while the dictionary is small enough for a plain scan; held
    // apart, so that a value holding a dictionary takes no more room than one holding a text.
    std::vector<Entry> m_entries;
    std::unique_ptr<std::vector<uint64_t>> m_slots;
};

// The value tree shared by property lists, JSON, user defaults and notification user info.
class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    // Out of line: GCC 12 inlining the moves of the variant into every caller warns falsely of
    // members used uninitialized.
    Value(Value const& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value const& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();
    Value(std::nullptr_t) { }
    Value(bool b) : m_value(b) { }
    Value(int i) : m_value(int64_t(i)) { }
    Value(unsigned i) : m_value(int64_t(i)) { }
    Value(long i) : m_value(int64_t(i)) { }
    Value(long long i) : m_value(int64_t(i)) { }
    Value(unsigned long i) : m_value(int64_t(i)) { }
    Value(unsigned long long i) : m_value(int64_t(i)) { }
    Value(double d) : m_value(d) { }
    Value(float f) : m_value(double(f)) { }
    Value(char const* s) : m_value(std::string(s ? s : "")) { }
    Value(std::string s) : m_value(std::move(s)) { }
    Value(std::string_view s) : m_value(std::string(s)) { }
    Value(Foundation::Data d) : m_value(std::move(d)) { }
    Value(Foundation::Date d) : m_value(d) { }
    Value(Foundation::Array a) : m_value(std::move(a)) { }
    Value(Foundation::Dictionary d) : m_value(std::move(d)) { }

    template<typename T>
    Value(std::optional<T> const& o)
    {
        if (o)
            *this = Value(*o);
    }

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Lenient reads in the manner of the platform's number and string objects: numbers convert
    // between each other, a string gives its leading number, anything else gives 0 / false / "".
    bool toBool() const;
    int64_t toInt() const;
    double toDouble() const;
    std::string toString() const;

    // Strict reads: a reference to the held value, or to a shared empty one of that kind.
    std::string const& asString() const;
    Foundation::Data const& asData() const;
    Foundation::Array const& asArray() const;
    Foundation::Dictionary const& asDictionary() const;
    std::optional<Foundation::Date> asDate() const;

    // Mutable access; turns a null value into an empty container first.
    Foundation::Array& array();
    Foundation::Dictionary& dictionary();

    // Dictionary lookup; a null value when this is not a dictionary or the key is absent.
    Value const& operator[](std::string_view key) const;
    Value const& operator[](char const* key) const { return (*this)[std::string_view(key)]; }
    // Array element; a null value when out of range or not an array.
    Value const& at(size_t index) const;
    size_t size() const;

    bool operator==(Value const& other) const;

    static Value const& null();

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Foundation::Data, Foundation::Date, Foundation::Array,
        Foundation::Dictionary>
        m_value;
};

inline Value const& Dictionary::operator[](std::string_view key) const { return get(key); }
inline size_t Dictionary::size() const { return m_entries.size(); }
inline bool Dictionary::empty() const { return m_entries.empty(); }
inline void Dictionary::clear()
{
    m_entries.clear();
    m_slots.reset();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return m_entries.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return m_entries.end(); }
inline std::vector<Dictionary::Entry>::iterator Dictionary::begin() { return m_entries.begin(); }
inline std::vector<Dictionary::Entry>::iterator Dictionary::end() { return m_entries.end(); }

// Reads the leading decimal number of a text the way the platform's floatValue does: optional
// white space, an optional sign, digits with at most one point; anything else stops the read.
double leadingDouble(std::string_view text);
// The leading whole number of a text (optional white space, an optional sign, digits).
int64_t leadingInteger(std::string_view text);

}
