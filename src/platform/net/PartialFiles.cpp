#include "PartialFiles.h"

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <cstdint>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Net {

std::string PartialFiles::newPath()
{
    // A UUID drawn once from the random source, then counted on in its last 64 bits: every name
    // differs within the run and from another run's, and a transfer asks for no random bytes of its
    // own (the random source's lock and generator had been a few per cent of the window's thread's
    // time over a download of small files).
    static std::mutex mutex;
    static Foundation::Data base;
    static uint64_t count = 0;
    Foundation::Data bytes;
    {
        std::lock_guard lock(mutex);
        if (base.size() != 16) {
            base = Foundation::Digest::randomBytes(16);
            if (base.size() != 16)
                base.assign(16, 0);
            base[6] = uint8_t((base[6] & 0x0f) | 0x40);
            base[8] = uint8_t((base[8] & 0x3f) | 0x80);
        }
        bytes = base;
        uint64_t tail = 0;
        for (size_t i = 8; i < 16; ++i)
            tail = (tail << 8) | bytes[i];
        // The variant's two bits stay as they are.
        uint64_t const variantBits = uint64_t(0xc0) << 56;
        tail = (tail & variantBits) | ((tail + ++count) & ~variantBits);
        for (size_t i = 16; i-- > 8;) {
            bytes[i] = uint8_t(tail & 0xff);
            tail >>= 8;
        }
    }
    auto digits = Foundation::Digest::hex(bytes, true);
    std::string name = digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) + "-"
        + digits.substr(20) + ".tmp";
    return Foundation::Paths::join(Foundation::Paths::tmp(), name);
}

bool PartialFiles::isPartialFileName(std::string const& name)
{
    constexpr std::string_view suffix = ".tmp";
    return name.size() > suffix.size() && name.ends_with(suffix)
        && Foundation::Digest::isUUID(std::string_view(name).substr(0, name.size() - suffix.size()));
}

size_t PartialFiles::removeLeftovers()
{
    auto folder = Foundation::Paths::tmp();
    size_t removed = 0;
    for (auto const& name : Foundation::FileSystem::list(folder)) {
        if (!isPartialFileName(name))
            continue;
        auto path = Foundation::Paths::join(folder, name);
        struct stat info {};
        // A folder of that name is nobody's partial file; a link goes, never what it points to.
        if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

}
