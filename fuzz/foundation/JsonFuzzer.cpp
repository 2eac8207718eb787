#include <foundation/Formatter.h>
#include <foundation/Json.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// JSON answers from servers; the same bytes also serve as a hostile format for the formatter.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    if (auto parsed = Foundation::Json::parse(text))
        (void)Foundation::Json::write(*parsed);
    (void)Foundation::Formatter::format(text, Foundation::Array { "a", 1, 2.5 });
    return 0;
}
