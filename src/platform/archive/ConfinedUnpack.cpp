/*
 * Unpacks a ZIP archive into a fresh folder in two passes. The first goes over the directory
 * entries alone and picks the indexes to extract; the second inflates those into files and counts
 * the real bytes. Both overloads of unpack end in unpackEntries, where the result owns the folder,
 * so a refusal at any later step deletes what was written. ZipReader errors are translated into
 * this class's own on the way out.
 */
#include "ConfinedUnpack.h"

#include "ZipReader.h"

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace Archive {

UnpackedFolder::~UnpackedFolder()
{
    // An empty path means release() has given the folder away, so there is nothing to remove.
    if (!m_path.empty())
        Foundation::FileSystem::remove(m_path);
}

std::string UnpackedFolder::file(std::string_view name) const
{
    // The name is joined unchecked; unpackEntries passes only names that went through isSafeName.
    return Foundation::Paths::join(m_path, name);
}

std::string UnpackedFolder::release()
{
    return std::exchange(m_path, std::string());
}

bool ConfinedUnpack::isSafeName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Read as unsigned, since with a signed char the bytes of UTF-8 letters would be negative and
    // fall under 0x20: "é" (C3 A9) passes, a tab (09) does not.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

namespace {

using Error = ConfinedUnpack::Error;

Error fromReader(ZipReader::Error error)
{
    switch (error) {
    case ZipReader::Error::None: return Error::None;
    case ZipReader::Error::Unreadable: return Error::Unreadable;
    case ZipReader::Error::TooLarge: return Error::TooLarge;
    case ZipReader::Error::NotAnArchive: return Error::NotAnArchive;
    case ZipReader::Error::TooMuchData: return Error::TooMuchData;
    case ZipReader::Error::SizeMismatch:
    case ZipReader::Error::Damaged: return Error::Damaged;
    // The reader reports Stopped when the sink returns false or throws. Stopping for the total
    // limit gives the same value, so unpackEntries must check for that first.
    case ZipReader::Error::Stopped: return Error::WriteFailed;
    }
    return Error::Damaged;
}

uint64_t entryCap(ConfinedUnpack::Limits const& limits, std::string_view name)
{
    // The callback can only lower the cap: with 64 MiB for every entry, an answer of 1 MiB gives 1
    // MiB and an answer of 100 MiB still gives 64.
    return limits.maxBytesFor ? std::min(limits.maxEntryBytes, limits.maxBytesFor(name)) : limits.maxEntryBytes;
}

bool writeAll(int fd, uint8_t const* bytes, size_t length)
{
    while (length > 0) {
        auto written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        // write() may take only part of the bytes, hence the loop; a return of zero counts as
        // failure, or the loop might never end.
        if (written <= 0)
            return false;
        bytes += written;
        length -= size_t(written);
    }
    return true;
}

}

ConfinedUnpack::Result ConfinedUnpack::unpack(std::string const& archivePath, std::string const& parentFolder,
    Limits const& limits, NameFilter const& accept)
{
    Result result;
    auto refuse = [&result](Error error, std::string entry = {}) -> Result {
        result.error = error;
        result.entry = std::move(entry);
        result.folder.reset();
        result.names.clear();
        return std::move(result);
    };

    ZipReader::Error openError = ZipReader::Error::None;
    auto reader = ZipReader::open(archivePath, limits.maxArchiveBytes, &openError);
    if (!reader)
        return refuse(fromReader(openError));
    return unpack(*reader, parentFolder, limits, accept);
}

ConfinedUnpack::Error ConfinedUnpack::errorOf(ZipReader::Error error)
{
    return fromReader(error);
}

ConfinedUnpack::Result ConfinedUnpack::unpack(ZipReader& archive, std::string const& parentFolder, Limits const& limits,
    NameFilter const& accept)
{
    // Whatever throws on the way (no memory left for a name, say) refuses the archive; the folder
    // made so far goes with the result that held it.
    try {
        return unpackEntries(archive, parentFolder, limits, accept);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        Result refused;
        refused.error = Error::Damaged;
        return refused;
    }
}

ConfinedUnpack::Result ConfinedUnpack::unpackEntries(ZipReader& archive, std::string const& parentFolder, Limits const& limits,
    NameFilter const& accept)
{
    Result result;
    auto refuse = [&result](Error error, std::string entry = {}) -> Result {
        result.error = error;
        result.entry = std::move(entry);
        result.folder.reset();
        result.names.clear();
        // The explicit move is needed: result is captured by reference, and its unique_ptr makes
        // it impossible to copy.
        return std::move(result);
    };
    auto* reader = &archive;
    auto const& entries = reader->entries();
    // Counts the entries that would be skipped too.
    if (entries.size() > limits.maxEntries)
        return refuse(Error::TooManyEntries);

    // Everything that can be judged from the directory is judged before a byte is written.
    uint64_t declared = 0;
    std::set<std::string_view> seen;
    std::vector<size_t> wanted;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto const& entry = entries[i];
        // The checks down to encryption come before the skipping below, so a link or a bad name
        // refuses the archive even where the filter would have passed over it.
        if (entry.isSymlink)
            return refuse(Error::Link, entry.name);
        if (entry.isDirectory)
            return refuse(Error::Folder, entry.name);
        // The stored bytes are what another reader of the archive sees; the decoded name is what
        // lands on disk. Both must be plain.
        if (!isSafeName(entry.rawName) || !isSafeName(entry.name))
            return refuse(Error::UnsafeName, entry.name);
        if (entry.isEncrypted)
            return refuse(Error::Encrypted, entry.name);
        // The name is recorded before the filter is asked. Skipped entries count neither towards
        // the size limits nor towards the total.
        if (!seen.insert(entry.name).second || (accept && !accept(entry.name)))
            continue;
        if (entry.size > entryCap(limits, entry.name))
            return refuse(Error::TooMuchData, entry.name);
        declared += entry.size;
        // With the default limits, five entries of 60 MiB each pass their own cap, but the fifth
        // brings the sum to 300 MiB, over 256, and is refused here.
        if (declared > limits.maxTotalBytes)
            return refuse(Error::TooMuchData, entry.name);
        wanted.push_back(i);
    }

    std::string pattern = Foundation::Paths::join(parentFolder, "unpack-XXXXXX");
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        return refuse(Error::WriteFailed);
    result.folder = std::make_unique<UnpackedFolder>(pattern);

    uint64_t total = 0;
    for (size_t index : wanted) {
        auto const& entry = entries[index];
        auto path = result.folder->file(entry.name);
        // O_EXCL makes an existing file an error instead of overwriting it, for example when "A"
        // and "a" meet on a file system that ignores case.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return refuse(Error::WriteFailed, entry.name);
        bool overTotal = false;
        auto error = reader->read(index, entryCap(limits, entry.name), [&](uint8_t const* bytes, size_t length) {
            total += length;
            // Checked before writing, so the piece that crosses the limit never reaches the disk.
            if (total > limits.maxTotalBytes) {
                overTotal = true;
                return false;
            }
            return writeAll(fd, bytes, length);
        });
        // Closed before any result is judged, so no refusal leaks the descriptor; a failed close
        // can be the first sign of a lost write.
        bool closed = ::close(fd) == 0;
        if (overTotal)
            return refuse(Error::TooMuchData, entry.name);
        if (error != ZipReader::Error::None)
            return refuse(fromReader(error), entry.name);
        if (!closed)
            return refuse(Error::WriteFailed, entry.name);
        result.names.push_back(entry.name);
    }
    // When no entry was wanted, this is still a success, with an empty folder and no names.
    return result;
}

char const* ConfinedUnpack::describe(Error error)
{
    switch (error) {
    case Error::None: return "no error";
    case Error::Unreadable: return "not a readable regular file";
    case Error::TooLarge: return "archive too large";
    case Error::NotAnArchive: return "not a ZIP archive";
    case Error::Damaged: return "damaged archive";
    case Error::TooManyEntries: return "too many entries";
    case Error::UnsafeName: return "unsafe entry name";
    case Error::Link: return "link entry";
    case Error::Folder: return "folder entry";
    case Error::Encrypted: return "encrypted entry";
    case Error::TooMuchData: return "too much data";
    case Error::WriteFailed: return "cannot write the unpacked files";
    }
    return "unknown error";
}

}
