#include <foundation/Json.h>

#include <foundation/Digest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <locale.h>

namespace Foundation {

namespace {

using json = nlohmann::ordered_json;
constexpr size_t kMaxDepth = 512;

// Builds the value tree straight from the reader's events: keys go into the dictionary's index as
// they come, and the depth is counted on the reader's own tokens, so nothing inside a text can make it
// look shallower than it is. An event past the deepest level allowed stops the reader there.
class ValueBuilder final : public nlohmann::json_sax<json> {
public:
    std::optional<Value> result() { return m_failed || !m_open.empty() ? std::nullopt : std::move(m_root); }
    // The text that stands in for a number out of range (see OutOfRange below) reads as infinity.
    void takeStandIns() { m_standIns = true; }
    // Whether the reader stopped at a stand-in where a key belongs: a number stood there, which
    // makes the text malformed.
    bool standInAsKey() const { return m_standInAsKey; }
    // Where the reader gave up (bytes read) and why, in its words; empty when it did not.
    size_t failedAt() const { return m_failedAt; }
    std::string const& failure() const { return m_failure; }

    bool null() override { return add(Value()); }
    bool boolean(bool value) override { return add(Value(value)); }
    bool number_integer(number_integer_t value) override { return add(Value(static_cast<long long>(value))); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value <= uint64_t(std::numeric_limits<int64_t>::max()))
            return add(Value(static_cast<long long>(value)));
        return add(Value(double(value)));
    }
    bool number_float(number_float_t value, string_t const&) override { return add(Value(value)); }
    bool string(string_t& value) override
    {
        if (m_standIns && value.size() == 1 && value[0] == '\0')
            return add(Value(std::numeric_limits<double>::infinity()));
        return add(Value(std::move(value)));
    }
    bool binary(binary_t& value) override { return add(Value(Data(value.begin(), value.end()))); }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& value) override
    {
        if (m_standIns && value.size() == 1 && value[0] == '\0') {
            m_failed = m_standInAsKey = true;
            return false;
        }
        m_keys.back() = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, std::string const&, nlohmann::detail::exception const& error) override
    {
        m_failed = true;
        m_failedAt = position;
        m_failure = error.what();
        return false;
    }

private:
    bool open(bool object)
    {
        if (m_open.size() >= kMaxDepth) {
            m_failed = true;
            m_failure = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        auto& container = m_open.emplace_back();
        if (object)
            container.dictionary();
        else
            container.array();
        m_keys.emplace_back();
        return true;
    }
    bool close()
    {
        if (m_open.empty())
            return false;
        Value done = std::move(m_open.back());
        m_open.pop_back();
        m_keys.pop_back();
        return add(std::move(done));
    }
    bool add(Value value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return true;
        }
        auto& container = m_open.back();
        if (container.isArray())
            container.array().push_back(std::move(value));
        else
            container.dictionary().set(std::move(m_keys.back()), std::move(value));
        return true;
    }

    std::vector<Value> m_open;
    // The last key read at each open level (unused for arrays).
    std::vector<std::string> m_keys;
    std::optional<Value> m_root;
    bool m_failed { false };
    bool m_standIns { false };
    bool m_standInAsKey { false };
    size_t m_failedAt { 0 };
    std::string m_failure;
};

// The number tokens of a text that no real can hold. Such a number refuses the whole text in the
// reader; a copy of the text with a stand-in in its place lets the rest be read. The stand-in is a
// text of one zero character, which no text of a server keeps once cleaned (ServerText).
class OutOfRange {
public:
    static constexpr std::string_view StandIn = "\"\\u0000\"";

    explicit OutOfRange(std::string_view text)
    {
        size_t i = 0, n = text.size();
        while (i < n) {
            char c = text[i];
            if (c == '"') {
                // A text's escapes are skipped whole, so an escaped quote does not end it.
                for (++i; i < n && text[i] != '"'; ++i) {
                    if (text[i] == '\\')
                        ++i;
                }
                ++i;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                size_t start = i;
                bool exponent = false;
                while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-' || text[i] == '+' || text[i] == '.'
                           || text[i] == 'e' || text[i] == 'E')) {
                    exponent = exponent || text[i] == 'e' || text[i] == 'E';
                    ++i;
                }
                // Without an exponent only a number of more than 308 digits goes past the largest real.
                if ((exponent || i - start > 300) && isInfinite(text.substr(start, i - start)))
                    m_tokens.emplace_back(start, i - start);
            } else {
                ++i;
            }
        }
    }

    bool empty() const { return m_tokens.empty(); }

    std::string replaced(std::string_view text) const
    {
        std::string copy;
        copy.reserve(text.size() + m_tokens.size() * StandIn.size());
        size_t from = 0;
        for (auto [start, length] : m_tokens) {
            copy.append(text.substr(from, start - from));
            copy.append(StandIn);
            from = start + length;
        }
        copy.append(text.substr(from));
        return copy;
    }

    // A byte of the copy as the byte of the text it came from.
    size_t original(size_t position) const
    {
        ptrdiff_t shift = 0; // how much further on the copy is
        for (auto [start, length] : m_tokens) {
            size_t standIn = size_t(ptrdiff_t(start) + shift);
            if (position < standIn)
                break;
            if (position < standIn + StandIn.size())
                return start;
            shift += ptrdiff_t(StandIn.size()) - ptrdiff_t(length);
        }
        return size_t(ptrdiff_t(position) - shift);
    }

private:
    // Whether the token is a number as JSON writes one: strtod also takes "01e999" or "1.e999",
    // which the reader refuses, and a stand-in must not make a malformed text read.
    static bool isJsonNumber(std::string_view token)
    {
        size_t i = 0, n = token.size();
        auto digits = [&] {
            size_t start = i;
            while (i < n && token[i] >= '0' && token[i] <= '9')
                ++i;
            return i > start;
        };
        if (i < n && token[i] == '-')
            ++i;
        if (i < n && token[i] == '0')
            ++i;
        else if (!digits())
            return false;
        if (i < n && token[i] == '.') {
            ++i;
            if (!digits())
                return false;
        }
        if (i < n && (token[i] == 'e' || token[i] == 'E')) {
            ++i;
            if (i < n && (token[i] == '+' || token[i] == '-'))
                ++i;
            if (!digits())
                return false;
        }
        return i == n;
    }

    static bool isInfinite(std::string_view token)
    {
        if (!isJsonNumber(token))
            return false;
        // The reader reads numbers as the "C" locale writes them, whatever the process's locale.
        static locale_t const c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        std::string terminated(token);
        char* end = nullptr;
        double value = strtod_l(terminated.c_str(), &end, c);
        return end == terminated.c_str() + terminated.size() && std::isinf(value);
    }

    std::vector<std::pair<size_t, size_t>> m_tokens;
};

// The reader's message without its own prefix and place (said by the caller), printable and short.
std::string failureInWords(std::string_view what)
{
    if (what.starts_with("[json.exception.")) {
        auto close = what.find("] ");
        if (close != std::string_view::npos)
            what.remove_prefix(close + 2);
    }
    if (what.starts_with("parse error at line ")) {
        auto colon = what.find(": ");
        if (colon != std::string_view::npos)
            what.remove_prefix(colon + 2);
    }
    std::string words;
    for (char c : what.substr(0, 160))
        words.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return words;
}

std::string placeInText(std::string_view text, size_t position)
{
    position = std::min(position, text.size());
    size_t line = 1 + size_t(std::count(text.begin(), text.begin() + ptrdiff_t(position), '\n'));
    auto lineStart = text.rfind('\n', position > 0 ? position - 1 : 0);
    size_t column = lineStart == std::string_view::npos || position == 0 ? position : position - lineStart - 1;
    return "at byte " + std::to_string(position) + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

json toJson(Value const& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Bool:
        return value.toBool();
    case Value::Type::Integer:
        return value.toInt();
    case Value::Type::Real:
        return value.toDouble();
    case Value::Type::String:
        return value.asString();
    case Value::Type::Data:
        return Digest::base64Encode(value.asData());
    case Value::Type::Date:
        return value.asDate()->seconds;
    case Value::Type::Array: {
        json array = json::array();
        for (auto const& element : value.asArray())
            array.push_back(toJson(element));
        return array;
    }
    case Value::Type::Dictionary: {
        // A dictionary's keys are unique already: they are appended without the ordered map's search,
        // which would make a large dictionary cost the square of its size.
        json object = json::object();
        auto& entries = object.get_ref<json::object_t&>();
        entries.reserve(value.asDictionary().size());
        for (auto const& [key, element] : value.asDictionary())
            entries.emplace_back(key, toJson(element));
        return object;
    }
    }
    return nullptr;
}

}

std::optional<Value> Json::parse(std::string_view text)
{
    return parse(text, ReadOptions {}, nullptr);
}

std::optional<Value> Json::parse(std::string_view text, ReadOptions options, std::string* why)
{
    auto refuse = [why](std::string reason) -> std::optional<Value> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    std::optional<OutOfRange> outOfRange;
    std::string copy;
    std::string_view read = text;
    ValueBuilder builder;
    if (options.keepNumbersOutOfRange) {
        outOfRange.emplace(text);
        if (!outOfRange->empty()) {
            copy = outOfRange->replaced(text);
            read = copy;
            builder.takeStandIns();
        }
    }
    try {
        if (!json::sax_parse(read.begin(), read.end(), &builder)) {
            // The text as it came is refused too, where the number stands; it says why and where.
            if (builder.standInAsKey())
                return parse(text, ReadOptions {}, why);
            size_t at = outOfRange ? outOfRange->original(builder.failedAt()) : builder.failedAt();
            if (builder.failure().empty())
                return refuse("the reader stopped");
            return refuse(failureInWords(builder.failure()) + (at > 0 ? " " + placeInText(text, at) : std::string()));
        }
    } catch (std::exception const& error) {
        return refuse(failureInWords(error.what()));
    }
    auto parsed = builder.result();
    if (!parsed)
        return refuse("the text ends inside a value");
    if (!(parsed->isDictionary() || parsed->isArray()))
        return refuse("the text holds a single value, not an object or an array");
    return parsed;
}

std::string Json::write(Value const& value)
{
    try {
        return toJson(value).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (std::exception const&) {
        return {};
    }
}

}
