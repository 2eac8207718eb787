#pragma once

#include "ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Archive {

// A private folder made for one unpack; removed with everything in it when its holder drops it,
// unless release() handed it over first.
class UnpackedFolder {
public:
    explicit UnpackedFolder(std::string path) : m_path(std::move(path)) { }
    ~UnpackedFolder();
    UnpackedFolder(UnpackedFolder const&) = delete;
    UnpackedFolder& operator=(UnpackedFolder const&) = delete;

    std::string const& path() const { return m_path; }
    // The path of an unpacked entry.
    std::string file(std::string_view name) const;
    // Keeps the folder on disk; the caller now owns it (to move it into place, for instance).
    std::string release();

private:
    std::string m_path;
};

// The one way archives from outside are put on disk: every entry lies at the top level of a new
// private folder (mode 0700, files 0600), and anything that could reach past that folder or fill
// the disk refuses the whole archive.
//
// Refused (nothing stays on disk): a name that is empty, ".", "..", or holds "/", "\\", a control
// character or a zero byte, in the bytes the archive stores or as they decode; a link, a folder or
// an encrypted entry; more entries than allowed; an entry whose declared size is beyond its limit
// (judged before anything is written), an entry or a total of inflated bytes beyond the limits,
// counted while inflating, or an entry whose inflated bytes differ from its declared size; a
// damaged archive.
// Skipped: names the caller's filter does not accept, and every later entry of a name already
// unpacked (the first one is kept).
class ConfinedUnpack {
public:
    struct Limits {
        uint64_t maxArchiveBytes { 64ull << 20 };
        size_t maxEntries { 256 };
        uint64_t maxEntryBytes { 64ull << 20 };
        uint64_t maxTotalBytes { 256ull << 20 };
        // A smaller cap for some names (a list among media files, say), within maxEntryBytes.
        std::function<uint64_t(std::string_view name)> maxBytesFor;
    };

    enum class Error {
        None,
        Unreadable,
        TooLarge,
        NotAnArchive,
        Damaged,
        TooManyEntries,
        UnsafeName,
        Link,
        Folder,
        Encrypted,
        TooMuchData,
        WriteFailed,
    };

    struct Result {
        Error error { Error::None };
        std::string entry;                    // the entry that caused a refusal
        std::unique_ptr<UnpackedFolder> folder; // set when the archive was unpacked
        std::vector<std::string> names;       // the unpacked entries, in archive order
        explicit operator bool() const { return error == Error::None; }
    };

    using NameFilter = std::function<bool(std::string_view name)>;

    // Unpacks the archive at archivePath into a new folder inside parentFolder (which must exist).
    // Without a filter every safe name is unpacked.
    static Result unpack(std::string const& archivePath, std::string const& parentFolder, Limits const& limits,
        NameFilter const& accept = {});
    // The same from an archive already open (its size was judged when it was opened), so that the
    // unpack may run on a worker thread while the file's path is already gone.
    static Result unpack(ZipReader& archive, std::string const& parentFolder, Limits const& limits, NameFilter const& accept = {});
    // What a refusal of ZipReader::open means here.
    static Error errorOf(ZipReader::Error error);

    // A safe entry name: not empty, not "." or "..", no "/", "\\", control character or zero byte.
    static bool isSafeName(std::string_view name);
    static char const* describe(Error error);

private:
    static Result unpackEntries(ZipReader& archive, std::string const& parentFolder, Limits const& limits, NameFilter const& accept);
};

}
