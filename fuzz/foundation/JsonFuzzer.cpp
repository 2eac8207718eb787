#include <foundation/Formatter.h>
#include <foundation/Json.h>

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

}

// JSON answers from servers; the same bytes also serve as a hostile format for the formatter. What
// parses writes a text that reads back equal, keys in the same order. Read keeping the numbers out of
// range (as the magazine feed is), a text the plain reader takes reads the same, one it refuses is
// taken only when the plain reader refused it for such a number, and every refusal says why.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    std::string plainWhy;
    auto parsed = Foundation::Json::parse(text, {}, &plainWhy);
    if (!parsed && plainWhy.empty())
        fail("a refusal does not say why");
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
        // A later key of the same name may replace the infinite real, so the reason is what tells.
        if (!parsed && !plainWhy.starts_with("number overflow"))
            fail("a text the plain reader refuses for something else than a number out of range is taken");
        // Infinity is written as null: what is written reads again.
        if (!Foundation::Json::parse(Foundation::Json::write(*kept)))
            fail("a text read keeping numbers out of range is written as one that does not read");
    }

    (void)Foundation::Formatter::format(text, Foundation::Array { "a", 1, 2.5 });
    return 0;
}
