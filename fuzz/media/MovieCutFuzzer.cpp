#include "../WorkFolder.h"
#include "LeakSuppressions.h"

#include <media/MovieCut.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" char const* __lsan_default_suppressions()
{
    return MovieCutLeakSuppressions;
}

// A film as the user's library may hold it, whatever its bytes: the first byte says where the part
// kept starts (in tenths of a second), the rest is the file. The cut ends with an answer for any
// bytes and leaves no file behind when it refuses; a cut that succeeds leaves a film.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string const& folder = FuzzSupport::workFolder("movie-cut");
    auto source = Foundation::Paths::join(folder, "film.mp4");
    auto destination = Foundation::Paths::join(folder, "part.mp4");
    std::ofstream(source, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data + 1), std::streamsize(size - 1));
    double start = (data[0] % 20) / 10.0;
    std::atomic<bool> cancelled { false };
    auto outcome = Media::cutMovieWithGStreamer({ source, destination, start, start + 1 }, {}, cancelled);
    bool written = Foundation::FileSystem::isFile(destination);
    if (outcome.failure ? written : !written)
        std::abort();
    if (Foundation::FileSystem::isFile(destination + ".partial"))
        std::abort();
    Foundation::FileSystem::remove(destination);
    Foundation::FileSystem::remove(source);
    return 0;
}
