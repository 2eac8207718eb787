/*
 * Builds unique names in the temporary folder and later recognises them for removal. Making and
 * matching must agree on the form: an ending that the matcher refuses is accepted when a name is
 * made, but its file is then never removed.
 */
#include "TemporaryFiles.h"

#include "Digest.h"
#include "FileSystem.h"
#include "Paths.h"

namespace Foundation {

namespace {

constexpr size_t UUIDLength = 36;

bool isEnding(std::string_view ending)
{
    if (ending.empty())
        return true;
    if (ending.front() != '.' || ending.size() > 32)
        return false;
    for (char c : ending) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

}

std::string TemporaryFiles::newPath(std::string_view word, std::string_view ending)
{
    return Paths::join(Paths::tmp(), std::string(word) + "-" + Digest::uuidString() + std::string(ending));
}

bool TemporaryFiles::isNameOf(std::string_view name, std::string_view word)
{
    // The length test comes first, so the index and cuts below stay in range: "film" needs at
    // least 4 + 1 + 36 = 41 characters.
    if (word.empty() || name.size() < word.size() + 1 + UUIDLength || !name.starts_with(word) || name[word.size()] != '-')
        return false;
    name.remove_prefix(word.size() + 1);
    return Digest::isUUID(name.substr(0, UUIDLength)) && isEnding(name.substr(UUIDLength));
}

size_t TemporaryFiles::removeLeftovers(std::vector<std::string_view> const& words)
{
    auto folder = Paths::tmp();
    size_t removed = 0;
    for (auto const& name : FileSystem::list(folder)) {
        bool ours = false;
        for (auto word : words)
            ours = ours || isNameOf(name, word);
        // Only entries actually removed are counted.
        if (ours && FileSystem::remove(Paths::join(folder, name)))
            ++removed;
    }
    return removed;
}

}
