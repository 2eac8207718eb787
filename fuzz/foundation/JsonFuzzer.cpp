#include <foundation/Formatter.h>
#include <foundation/Json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// JSON answers from servers; the same bytes also serve as a hostile format for the formatter. What
// parses writes a text that reads back equal, keys in the same order.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    if (auto parsed = Foundation::Json::parse(text)) {
        auto written = Foundation::Json::write(*parsed);
        auto again = Foundation::Json::parse(written);
        bool same = again && *again == *parsed;
        if (same && parsed->isDictionary())
            same = again->asDictionary().keys() == parsed->asDictionary().keys();
        if (!same) {
            std::fprintf(stderr, "a parsed text written again does not read back equal\n");
            std::abort();
        }
    }
    (void)Foundation::Formatter::format(text, Foundation::Array { "a", 1, 2.5 });
    return 0;
}
