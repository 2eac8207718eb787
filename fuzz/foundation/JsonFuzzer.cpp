#include <foundation/Formatter.h>
#include <foundation/Json.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool holdsInfinity(Foundation::Value const& value)
{
    if (value.isArray()) {
        for (auto const& element : value.asArray()) {
            if (holdsInfinity(element))
                return true;
        }
        return false;
    }
    if (value.isDictionary()) {
        for (auto const& [key, element] : value.asDictionary()) {
            if (holdsInfinity(element))
                return true;
        }
        return false;
    }
    return value.isReal() && std::isinf(value.toDouble());
}

}

// JSON answers from servers; the same bytes also serve as a hostile format for the formatter. What
// parses writes a text that reads back equal, keys in the same order. Read keeping the numbers out of
// range (as the magazine feed is), a text the plain reader takes reads the same, one it refuses is
// taken only for such a number (an infinite real in its place), and every refusal says why.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto parsed = Foundation::Json::parse(text);
    if (parsed) {
        auto written = Foundation::Json::write(*parsed);
        auto again = Foundation::Json::parse(written);
        bool same = again && *again == *parsed;
        if (same && parsed->isDictionary())
            same = again->asDictionary().keys() == parsed->asDictionary().keys();
        if (!same)
            fail("a parsed text written again does not read back equal");
    }

    std::string why;
    auto kept = Foundation::Json::parse(text, { .keepNumbersOutOfRange = true }, &why);
    if (!kept) {
        if (parsed)
            fail("a text the plain reader takes is refused when numbers out of range are kept");
        if (why.empty())
            fail("a refusal does not say why");
    } else {
        if (parsed && !(*kept == *parsed))
            fail("a text the plain reader takes reads differently when numbers out of range are kept");
        if (!parsed && !holdsInfinity(*kept))
            fail("a text the plain reader refuses is taken without a number out of range");
        // Infinity is written as null, so the text written is a value of its own, read without loss.
        if (!Foundation::Json::parse(Foundation::Json::write(*kept)))
            fail("a text read keeping numbers out of range is written as one that does not read");
    }

    (void)Foundation::Formatter::format(text, Foundation::Array { "a", 1, 2.5 });
    return 0;
}
