#include "NameLimits.h"

std::string NameLimits::bounded(std::string_view name)
{
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        // Each character starts with a byte that is not a continuation byte.
        if ((static_cast<unsigned char>(name[i]) & 0xc0) != 0x80 && ++characters > MaximumLength)
            return std::string(name.substr(0, i));
    }
    return std::string(name);
}
