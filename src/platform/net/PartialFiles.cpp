#include "PartialFiles.h"

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Net {

std::string PartialFiles::newPath()
{
    return Foundation::Paths::join(Foundation::Paths::tmp(), Foundation::Digest::uuidString() + ".tmp");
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
