#include "../WorkFolder.h"
#include "LeakSuppressions.h"

#include <media/FilmHeader.h>

#include <foundation/Paths.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <glib.h>
#include <gst/gst.h>

extern "C" char const* __lsan_default_suppressions()
{
    return MovieCutLeakSuppressions;
}

namespace {
// A CRITICAL from GLib or GStreamer is a call its library refused (a caps string it could not read,
// say): the reader must never make one.
void endOnCritical(gchar const* domain, GLogLevelFlags level, gchar const* message, gpointer)
{
    g_log_default_handler(domain, level, message, nullptr);
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
        std::abort();
}

bool same(std::optional<Media::HeaderPicture> const& a, std::optional<Media::HeaderPicture> const& b)
{
    if (!a || !b)
        return !a && !b;
    return a->width == b->width && a->height == b->height && a->decodable == b->decodable;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log_set_default_handler(endOnCritical, nullptr);
    // Whether a picture's coding is decodable is asked of GStreamer's registry, as in the probe.
    if (!gst_init_check(nullptr, nullptr, nullptr))
        std::abort();
    return 0;
}

// A film's bytes, whatever they are: the picture track its header names, or nothing, never a crash
// nor a read outside the bytes; a size that fits in 16 bits each way; and the same read of the bytes
// written as a file, as the probe reads it. Likewise the mend of its header.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto picture = Media::headerPictureInBytes(data, size);
    if (picture && (picture->width < 0 || picture->width > 65535 || picture->height < 0 || picture->height > 65535))
        std::abort();
    std::string const& folder = FuzzSupport::workFolder("film-header");
    auto path = Foundation::Paths::join(folder, "film.mp4");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data), std::streamsize(size));
    if (!same(Media::headerPicture(path), picture))
        std::abort();
    // The mend that lets the demuxer keep a short picture track: within the header, of the length
    // field's width, and the same from the file.
    auto mend = Media::filmHeaderMendInBytes(data, size);
    if (mend && (mend->offset >= size || (mend->bytes.size() != 4 && mend->bytes.size() != 8) || mend->bytes.size() > size - mend->offset))
        std::abort();
    auto fromFile = Media::filmHeaderMend(path);
    if (bool(mend) != bool(fromFile) || (mend && (mend->offset != fromFile->offset || mend->bytes != fromFile->bytes)))
        std::abort();
    return 0;
}
