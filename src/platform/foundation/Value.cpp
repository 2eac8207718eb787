#include "Value.h"

#include "DateSource.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Foundation {

Date Date::now()
{
    // The date source lets tests set the wall clock.
    return DateSource::now();
}

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    for (auto const& entry : entries)
        set(entry.first, entry.second);
}

bool Dictionary::contains(std::string_view key) const
{
    return find(key) != nullptr;
}

Value const* Dictionary::find(std::string_view key) const
{
    for (auto const& entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

Value* Dictionary::find(std::string_view key)
{
    for (auto& entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

Value const& Dictionary::get(std::string_view key) const
{
    if (auto const* value = find(key))
        return *value;
    return Value::null();
}

void Dictionary::set(std::string key, Value value)
{
    if (auto* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::remove(std::string_view key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

Value& Dictionary::operator[](std::string_view key)
{
    if (auto* existing = find(key))
        return *existing;
    m_entries.emplace_back(std::string(key), Value());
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

Value const& Value::null()
{
    static Value const s_null;
    return s_null;
}

bool Value::toBool() const
{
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
        std::snprintf(buffer, sizeof buffer, "%.15g", d);
        return buffer;
    }
    default:
        return {};
    }
}

std::string const& Value::asString() const
{
    static std::string const s_empty;
    if (auto const* s = std::get_if<std::string>(&m_value))
        return *s;
    return s_empty;
}

Data const& Value::asData() const
{
    static Data const s_empty;
    if (auto const* d = std::get_if<Data>(&m_value))
        return *d;
    return s_empty;
}

Array const& Value::asArray() const
{
    static Array const s_empty;
    if (auto const* a = std::get_if<Array>(&m_value))
        return *a;
    return s_empty;
}

Dictionary const& Value::asDictionary() const
{
    static Dictionary const s_empty;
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
        if (isReal() || other.isReal())
            return toDouble() == other.toDouble();
        return toInt() == other.toInt();
    }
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
        if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + uint64_t(text[i] - '0');
    }
    if (overflow || value > uint64_t(std::numeric_limits<int64_t>::max()))
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return negative ? -int64_t(value) : int64_t(value);
}

}
