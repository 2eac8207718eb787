#include <net/OpenedURLRelay.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte of the input says where the rest is cut into the pieces the reader gets, as a
// socket hands bytes over. Whatever arrives, a URL comes out only when it is one acceptable line,
// and the same bytes in one piece give the same answer.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t piece = size_t(data[0]) + 1;
    auto const* bytes = reinterpret_cast<char const*>(data + 1);
    size_t length = size - 1;

    Net::OpenedURLRelay::MessageReader cut;
    for (size_t at = 0; at < length && cut.state() == Net::OpenedURLRelay::MessageReader::State::NeedsMore; at += piece)
        cut.append(bytes + at, std::min(piece, length - at));
    Net::OpenedURLRelay::MessageReader whole;
    whole.append(bytes, length);

    auto url = cut.url();
    if (url != whole.url() || cut.state() != whole.state())
        __builtin_trap();
    if (url) {
        if (!Net::OpenedURLRelay::isAcceptable(*url) || url->size() > Net::OpenedURLRelay::MaximumURLLength
            || std::string(bytes, length).compare(0, url->size(), *url) != 0)
            __builtin_trap();
    }
    return 0;
}
