/*
 * Parses a script made of a single function call with literal arguments, and turns parsed
 * arguments back into text. A cursor class walks the text once from left to right, and the parsing
 * function drives it through the name, the parentheses, the arguments and the trailing semicolons.
 * Each step either moves the cursor past what it accepted or reports failure, and a failure ends
 * the whole parse with no result, so a half-filled call never reaches the caller. The text is only
 * viewed, not copied, so it must outlive the cursor; names and strings in the result are copies of
 * their own.
 */
#include "ScriptCall.h"

#include <limits>

namespace UI {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) { }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives '\0' at the end of the text, so callers can compare the result without a bounds check
    // of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    void skipSpace()
    {
        while (!atEnd() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    bool take(char c)
    {
        // The end is tested as well because peek gives '\0' there, which would otherwise match a
        // '\0' asked for.
        if (peek() != c || atEnd())
            return false;
        ++m_pos;
        return true;
    }

    std::optional<std::string> name()
    {
        size_t start = m_pos;
        if (atEnd() || !isNameStart(m_text[m_pos]))
            return std::nullopt;
        ++m_pos;
        while (!atEnd() && (isNameStart(m_text[m_pos]) || isDigit(m_text[m_pos])))
            ++m_pos;
        return std::string(m_text.substr(start, m_pos - start));
    }

    // Reads one literal argument into the list; false when there is none.
    bool argument(std::vector<ScriptValue>& arguments)
    {
        char c = peek();
        if (c == '"' || c == '\'') {
            auto text = stringLiteral();
            if (!text)
                return false;
            arguments.emplace_back(std::in_place_type<std::string>, std::move(*text));
            return true;
        }
        // The first character alone picks the kind of literal, and both literal readers rely on it
        // having been seen: they read m_text[m_pos] without testing for the end.
        if (c == '-' || c == '+' || isDigit(c)) {
            auto number = integerLiteral();
            if (!number)
                return false;
            arguments.emplace_back(std::in_place_type<int64_t>, *number);
            return true;
        }
        return false;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Appends a code point as one to four UTF-8 bytes. For example 0xE9 is below 0x800 and becomes
    // 0xC3 0xA9. Surrogates must be replaced or joined before this, as they are not checked here.
    static void appendUTF8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Reads exactly count hex digits. The cursor moves only when all of them are valid, so after a
    // failure it still stands at the first one.
    std::optional<uint32_t> hexDigits(int count)
    {
        if (m_pos + count > m_text.size())
            return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            int digit = hexValue(m_text[m_pos + i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + uint32_t(digit);
        }
        m_pos += count;
        return value;
    }

    static bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    static bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    std::optional<std::string> stringLiteral()
    {
        // Remembers which quote opened the string; the other kind is then ordinary text, so "it's"
        // needs no escape.
        char quote = m_text[m_pos++];
        std::string out;
        while (true) {
            if (atEnd())
                return std::nullopt;
            char c = m_text[m_pos++];
            if (c == quote)
                return out;
            if (c == '\n' || c == '\r')
                return std::nullopt;
            if (c != '\\') {
                // Bytes outside escapes are copied unchanged, so UTF-8 in the script passes
                // through as it is.
                out += c;
                continue;
            }
            if (atEnd())
                return std::nullopt;
            char e = m_text[m_pos++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case '0':
                // "\0" followed by a digit is an old octal escape, which we do not read.
                if (isDigit(peek()))
                    return std::nullopt;
                out += '\0';
                break;
            case 'x': {
                auto value = hexDigits(2);
                if (!value)
                    return std::nullopt;
                // The two digits name a code point, not a raw byte: \xE9 adds two bytes to the
                // text.
                appendUTF8(out, *value);
                break;
            }
            case 'u': {
                auto unit = hexDigits(4);
                if (!unit)
                    return std::nullopt;
                uint32_t code = *unit;
                if (isHighSurrogate(code)) {
                    // Joined with a following \uXXXX low surrogate; alone it is no character.
                    size_t mark = m_pos;
                    std::optional<uint32_t> low;
                    if (m_pos + 1 < m_text.size() && m_text[m_pos] == '\\' && m_text[m_pos + 1] == 'u') {
                        m_pos += 2;
                        low = hexDigits(4);
                    }
                    if (low && isLowSurrogate(*low)) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    } else {
                        m_pos = mark;
                        code = 0xFFFD;
                    }
                } else if (isLowSurrogate(code)) {
                    code = 0xFFFD;
                }
                appendUTF8(out, code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }

    std::optional<int64_t> integerLiteral()
    {
        bool negative = false;
        if (m_text[m_pos] == '-' || m_text[m_pos] == '+') {
            negative = m_text[m_pos] == '-';
            ++m_pos;
        }
        size_t start = m_pos;
        while (!atEnd() && isDigit(m_text[m_pos]))
            ++m_pos;
        size_t length = m_pos - start;
        // A sign with no digits is refused, and so is "007"; a single "0" passes.
        if (length == 0 || (length > 1 && m_text[start] == '0'))
            return std::nullopt;
        // A number must end where the argument ends: "1.5", "1e3" or "12abc" are not integers.
        if (!atEnd() && (isNameStart(peek()) || peek() == '.'))
            return std::nullopt;
        // The negative range reaches one further than the positive one, so the magnitude is
        // gathered unsigned against a limit that depends on the sign.
        uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
        uint64_t value = 0;
        for (size_t i = start; i < m_pos; ++i) {
            uint64_t digit = uint64_t(m_text[i] - '0');
            // Tested before multiplying, so value never passes the limit. With limit
            // 9223372036854775807 and a last digit 8, (limit - 8) / 10 is 922337203685477579; the
            // 922337203685477580 gathered so far is larger, so the number is refused.
            if (value > (limit - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        // The lowest 64-bit value is returned by name because its magnitude does not fit in
        // int64_t and could not be negated there.
        if (negative)
            return value == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min() : -int64_t(value);
        return int64_t(value);
    }

    std::string_view m_text;
    size_t m_pos { 0 };
};

}

std::optional<ScriptCall> parseScriptCall(std::string_view script)
{
    Reader reader(script);
    reader.skipSpace();
    auto name = reader.name();
    if (!name)
        return std::nullopt;
    ScriptCall call;
    call.function = std::move(*name);
    reader.skipSpace();
    if (!reader.take('('))
        return std::nullopt;
    reader.skipSpace();
    // An empty list is accepted only here. Once inside the loop an argument must follow each
    // comma, so "f(1,)" fails.
    if (!reader.take(')')) {
        while (true) {
            reader.skipSpace();
            if (!reader.argument(call.arguments))
                return std::nullopt;
            reader.skipSpace();
            if (reader.take(')'))
                break;
            if (!reader.take(','))
                return std::nullopt;
        }
    }
    while (true) {
        reader.skipSpace();
        if (!reader.take(';'))
            break;
    }
    // Text left over, such as a second call after the semicolon, rejects the whole script, even
    // though the first call was read in full.
    if (!reader.atEnd())
        return std::nullopt;
    return call;
}

std::string scriptArgumentText(std::vector<ScriptValue> const& arguments, size_t index)
{
    if (index >= arguments.size())
        return {};
    if (auto const* text = std::get_if<std::string>(&arguments[index]))
        return *text;
    // A ScriptValue holds either a string or an integer, so after the string test std::get cannot
    // meet another type.
    return std::to_string(std::get<int64_t>(arguments[index]));
}

}
