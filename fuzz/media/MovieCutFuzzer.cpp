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

#include <glib.h>

extern "C" char const* __lsan_default_suppressions()
{
    return MovieCutLeakSuppressions;
}

#if defined(ZELVO_MOVIE_CUT_LEAK_CHECK)
// GLib is built without frame pointers: the fast unwinder stops at g_malloc, so a leaked caps,
// message or pad would show no caller to tell it by, and the one block GLib keeps could only be told
// apart by its module. The slow unwinder sees the whole stack; the suppressions depend on it.
extern "C" char const* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// GLib's slice allocator carves caps, structures, messages, events, buffers and every GObject (pads,
// elements) out of pages it keeps: one of them lost stays in a page the allocator still holds, which
// the leak check counts as reachable. Each slice from malloc makes a lost one a leak the check sees.
// GLib reads the choice once, in its constructor, before main and before any setenv could tell it;
// the executable's pre-initialisers run before any library's constructor, so it is made there.
namespace {
void allocateSlicesWithMalloc(int, char**, char**)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_slice_set_config(G_SLICE_CONFIG_ALWAYS_MALLOC, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}
}
__attribute__((section(".preinit_array"), used)) static void (*const allocateSlicesWithMallocFirst)(int, char**, char**) = allocateSlicesWithMalloc;
#endif

namespace {
// A CRITICAL from GLib or GStreamer is a call its library refused (a null where caps or an object
// belongs): the cut must never make one, so it ends the run as a finding, and a replayed input that
// makes one fails its test.
void endOnCritical(gchar const* domain, GLogLevelFlags level, gchar const* message, gpointer)
{
    g_log_default_handler(domain, level, message, nullptr);
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
        std::abort();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log_set_default_handler(endOnCritical, nullptr);
#if defined(ZELVO_MOVIE_CUT_LEAK_CHECK)
    // GStreamer's streaming threads come from GLib's shared pool, which ends the idle ones; a thread
    // ends after GLib has cleared its slot for its slice cache and before it frees the cache, and a
    // leak check at that moment sees the cache as lost. The pool keeps its threads instead, so no
    // streaming thread ends while the cut's allocations are checked.
    g_thread_pool_set_max_unused_threads(-1);
    g_thread_pool_set_max_idle_time(0);
#endif
    return 0;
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
