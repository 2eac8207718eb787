#include "../WorkFolder.h"

#include <archive/ConfinedUnpack.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

// Any bytes as an archive: the unpack either refuses it, leaving nothing, or puts only plain-named
// regular files into one new folder, within the limits.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto const& work = FuzzSupport::workFolder("unpack");
    auto archive = Foundation::Paths::join(work, "in.zip");
    auto parent = Foundation::Paths::join(work, "out");
    Foundation::FileSystem::createDirectories(parent);
    // A plain write: the atomic one syncs to disk, which would make every run wait.
    std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data), std::streamsize(size));

    Archive::ConfinedUnpack::Limits limits;
    limits.maxEntries = 64;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    auto result = Archive::ConfinedUnpack::unpack(archive, parent, limits);
    auto made = Foundation::FileSystem::list(parent);
    if (!result) {
        if (!made.empty())
            std::abort();
        return 0;
    }
    if (made.size() != 1)
        std::abort();
    uint64_t total = 0;
    for (auto const& name : Foundation::FileSystem::list(result.folder->path())) {
        auto path = result.folder->file(name);
        if (!Archive::ConfinedUnpack::isSafeName(name) || !Foundation::FileSystem::isFile(path) || Foundation::FileSystem::isSymlink(path))
            std::abort();
        total += Foundation::FileSystem::fileSize(path).value_or(0);
    }
    if (total > limits.maxTotalBytes)
        std::abort();
    return 0;
}
