#include "../WorkFolder.h"

#include <download/ContentFileCheck.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// A fetched content file, whatever the server sent: the first byte says under which name it was
// fetched (a picture, a sound or a video), the rest is the file. The check gives an answer for any
// bytes; a file of no bytes is never taken.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    static char const* const names[] = { "file.jpg", "file.png", "file.mp3", "file.m4a", "file.wav", "file.mp4", "file.mov" };
    auto path = Foundation::Paths::join(FuzzSupport::workFolder("content"), names[data[0] % (sizeof names / sizeof names[0])]);
    // A plain write: the atomic one syncs to disk, which would make every run wait.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data + 1), std::streamsize(size - 1));
    auto problem = ContentFileCheck::problem(path, ContentFileCheck::kindOf(path));
    if (size == 1 && !problem)
        std::abort();
    Foundation::FileSystem::remove(path);
    return 0;
}
