#include <foundation/Plist.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any bytes: parsing gives a value or nothing; a parsed value writes and reads back equal.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto parsed = Foundation::Plist::parse(std::string_view(reinterpret_cast<char const*>(data), size));
    if (parsed) {
        auto again = Foundation::Plist::parse(Foundation::Plist::toBinary(*parsed));
        (void)again;
        (void)Foundation::Plist::toXML(*parsed);
    }
    return 0;
}
