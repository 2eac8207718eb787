/*
 * Expands printf-style formats against an array of dynamic values, and counts the arguments a
 * format needs. One walker parses the format and passes literal text and directives to callbacks,
 * so format() and argumentCount() read a directive alike. format() finds the value for each
 * directive and render() converts it to the type its conversion letter calls for. Numbers go
 * through snprintf with a directive rebuilt from checked parts, never with the caller's own text,
 * so a format cannot make it read arguments that were not passed. Text is padded here, counted in
 * characters instead of bytes.
 */
#include <foundation/Formatter.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace Foundation {

namespace {

// These caps keep a short format from asking for huge output: "%999999999d" is 1024 wide.
constexpr int kMaxWidth = 1024;
constexpr int kMaxPrecision = 64;

// A width or precision of -1 means not given. Length modifiers are not kept, as printfDirective()
// is told the length that fits the value.
struct Directive {
    std::string flags;
    int width { -1 };
    int precision { -1 };
    char conversion { 0 };
};

size_t utf8Length(std::string_view text)
{
    size_t count = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is 0xc3 0xa9
        // and counts as 1.
        if ((c & 0xc0) != 0x80)
            ++count;
    }
    return count;
}

// Fills with spaces whatever the flags, on the right for "-", and never cuts longer text. At width
// 5, "é" gets four spaces, where counting bytes would give three.
std::string pad(std::string text, Directive const& d)
{
    if (d.width <= 0)
        return text;
    size_t length = utf8Length(text);
    if (length >= size_t(d.width))
        return text;
    std::string padding(size_t(d.width) - length, ' ');
    bool left = d.flags.find('-') != std::string::npos;
    return left ? text + padding : padding + text;
}

// Builds a printf directive from parts that were each checked, so snprintf only ever sees a
// well-formed directive with one argument of the right type.
std::string printfDirective(Directive const& d, char const* length, char conversion)
{
    // The flag "0", width 5, length "ll" and conversion 'd' give "%05lld".
    std::string directive = "%" + d.flags;
    if (d.width >= 0)
        directive += std::to_string(d.width);
    if (d.precision >= 0)
        directive += "." + std::to_string(d.precision);
    directive += length;
    directive += conversion;
    return directive;
}

// T must be the type the directive names: long long or unsigned long long for "ll", double for the
// floating-point letters.
template<typename T>
std::string printNumber(std::string const& directive, T value)
{
    char small[128];
    int needed = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (needed < 0)
        return {};
    // snprintf returns the full length without the closing null, so a result of 128 did not fit in
    // 128 bytes. A large double under "%f" can take over 300 digits and goes to the second buffer.
    if (size_t(needed) < sizeof small)
        return std::string(small, size_t(needed));
    std::vector<char> big(size_t(needed) + 1);
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
    return std::string(big.data(), size_t(needed));
}

std::string encodeUTF8(uint32_t code)
{
    // Surrogates and values past the end of Unicode have no UTF-8 form, so the replacement
    // character U+FFFD takes their place.
    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        code = 0xfffd;
    std::string out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        // U+00E9 gives 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
    return out;
}

std::string objectText(Value const& v)
{
    if (v.isNull())
        return "(null)";
    if (v.isDate()) {
        // A date prints as its number of seconds with six decimals, not as a calendar date.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.6f", v.asDate()->seconds);
        return buffer;
    }
    return v.toString();
}

// Takes the directive by value because the integer cases strike out flags.
std::string render(Directive d, Value const& v)
{
    switch (d.conversion) {
    case '@':
    case 's': {
        auto text = objectText(v);
        return pad(std::move(text), d);
    }
    case 'c': {
        auto code = v.isString() ? (v.asString().empty() ? 0u : uint32_t(static_cast<unsigned char>(v.asString()[0])))
                                 : uint32_t(v.toInt());
        // Code 0 adds no null character to the text, but the width is still filled.
        return pad(code == 0 ? std::string() : encodeUTF8(code), d);
    }
    case 'd':
    case 'i': {
        // C leaves "#" undefined for 'd', so it must not reach snprintf.
        d.flags.erase(std::remove(d.flags.begin(), d.flags.end(), '#'), d.flags.end());
        return printNumber(printfDirective(d, "ll", 'd'), static_cast<long long>(v.toInt()));
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        // "+" and the space concern signed conversions only. A negative value wraps to 64 bits: -1
        // under "%x" prints sixteen f's.
        d.flags.erase(std::remove_if(d.flags.begin(), d.flags.end(), [](char c) { return c == '+' || c == ' '; }), d.flags.end());
        return printNumber(printfDirective(d, "ll", d.conversion), static_cast<unsigned long long>(v.toInt()));
    }
    default:
        return printNumber(printfDirective(d, "", d.conversion), v.toDouble());
    }
}

bool isConversion(char c)
{
    return std::string_view("@sdiuxXofFeEgGc").find(c) != std::string_view::npos;
}

bool isLengthModifier(char c)
{
    return std::string_view("hlqztjL").find(c) != std::string_view::npos;
}

// Reads up to 9 digits so no number in a format can overflow; the caller caps the value.
int readNumber(std::string_view format, size_t& i)
{
    long value = 0;
    int digits = 0;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
        // Further digits are passed over without counting, so the index still ends after the
        // number. The largest result, 999999999, fits an int; without digits the result is 0 and
        // the index stays.
        if (digits < 9)
            value = value * 10 + (format[i] - '0');
        ++digits;
        ++i;
    }
    return int(value);
}

// Walks the format, calling emit for literal text and directive for each directive.
template<typename Literal, typename OnDirective>
void walk(std::string_view format, Literal emit, OnDirective directive)
{
    size_t i = 0;
    while (i < format.size()) {
        size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            emit(format.substr(i));
            return;
        }
        emit(format.substr(i, percent - i));
        size_t j = percent + 1;
        if (j < format.size() && format[j] == '%') {
            emit("%");
            i = j + 1;
            continue;
        }
        Directive d;
        int position = 0;
        bool widthFromArgument = false;
        bool precisionFromArgument = false;
        // An explicit position: digits followed by "$".
        size_t k = j;
        // Read with a separate index, because only "$" tells a position from a width: "%2$d" moves
        // on past the "$", while for "%20d" the digits are left to be read again as the width.
        int number = readNumber(format, k);
        if (k > j && k < format.size() && format[k] == '$') {
            position = number;
            j = k + 1;
        }
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) {
            // A repeated flag is kept once, so the rebuilt directive stays short however long the
            // run.
            if (d.flags.find(format[j]) == std::string::npos)
                d.flags += format[j];
            ++j;
        }
        // The walker has no arguments, so it only notes the "*" and the callback fetches the
        // number.
        if (j < format.size() && format[j] == '*') {
            widthFromArgument = true;
            ++j;
        } else if (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) {
            d.width = std::min(readNumber(format, j), kMaxWidth);
        }
        if (j < format.size() && format[j] == '.') {
            ++j;
            if (j < format.size() && format[j] == '*') {
                precisionFromArgument = true;
                ++j;
            } else {
                // A "." without digits means precision 0, as in printf.
                d.precision = std::min(readNumber(format, j), kMaxPrecision);
            }
        }
        while (j < format.size() && isLengthModifier(format[j]))
            ++j;
        if (j >= format.size() || !isConversion(format[j])) {
            // Unknown or cut-off directive: copied as it stands, nothing consumed.
            size_t end = std::min(j + 1, format.size());
            // "%5y!" emits "%5y" and goes on at "!".
            emit(format.substr(percent, end - percent));
            i = end;
            continue;
        }
        d.conversion = format[j];
        directive(d, position, widthFromArgument, precisionFromArgument);
        i = j + 1;
    }
}

}

std::string Formatter::format(std::string_view format, Array const& arguments)
{
    std::string out;
    size_t next = 0;
    auto argument = [&](int position) -> Value const* {
        // Positions count from 1 and leave the running index alone: "%2$@ %@" takes the second
        // argument, then the first.
        size_t index = position > 0 ? size_t(position - 1) : next++;
        if (index < arguments.size())
            return &arguments[index];
        return nullptr;
    };
    walk(
        format, [&](std::string_view literal) { out += literal; },
        [&](Directive d, int position, bool widthFromArgument, bool precisionFromArgument) {
            bool missing = false;
            if (widthFromArgument) {
                // A "*" takes the next argument in turn, width first, then precision, then the
                // value, as in printf.
                auto const* w = argument(0);
                if (!w)
                    missing = true;
                else {
                    // Clamped before the sign is turned, since the lowest 64-bit value has no
                    // positive counterpart. A negative width means left-aligned: -8 becomes the
                    // flag "-" and width 8.
                    auto width = std::clamp<int64_t>(w->toInt(), -kMaxWidth, kMaxWidth);
                    if (width < 0) {
                        d.flags += '-';
                        width = -width;
                    }
                    d.width = int(std::min<int64_t>(width, kMaxWidth));
                }
            }
            if (precisionFromArgument) {
                // A negative precision becomes -1, the mark for not given.
                auto const* p = argument(0);
                if (!p)
                    missing = true;
                else
                    d.precision = int(std::clamp<int64_t>(p->toInt(), -1, kMaxPrecision));
            }
            auto const* v = argument(position);
            // A directive that lacks its value, or a "*" number, adds nothing to the output; the
            // text around it stays.
            if (!v || missing)
                return;
            out += render(d, *v);
        });
    return out;
}

size_t Formatter::argumentCount(std::string_view format)
{
    size_t sequential = 0;
    size_t highest = 0;
    // The result is the array size needed, not the number of directives: "%*d %@" needs 3, and
    // "%3$@" alone also needs 3. "%%" arrives as literal text and adds nothing.
    walk(
        format, [](std::string_view) {},
        [&](Directive const&, int position, bool widthFromArgument, bool precisionFromArgument) {
            sequential += size_t(widthFromArgument) + size_t(precisionFromArgument);
            if (position > 0)
                highest = std::max(highest, size_t(position));
            else
                highest = std::max(highest, ++sequential);
        });
    return highest;
}

}
