/*
 * Hands any bytes to the strings parser and ignores the result, checking only that parsing
 * survives.
 */
#include <foundation/Strings.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    (void)Foundation::Strings::parse(std::string_view(reinterpret_cast<char const*>(data), size));
    return 0;
}
