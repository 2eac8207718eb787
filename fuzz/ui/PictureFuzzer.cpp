#include <ui/PhotoLibrary.h>

#include <cstddef>
#include <cstdint>

// Pictures from the photo library or a camera: any bytes give a picture or a refusal, never a crash,
// and a picture is never larger than asked.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Foundation::Data bytes(data, data + size);
    auto decoded = UI::PhotoLibrary::decodeData(bytes, 64);
    if (decoded && (decoded.image->pixelWidth() > 64 || decoded.image->pixelHeight() > 64))
        __builtin_trap();
    return 0;
}
