#pragma once

#include <foundation/Value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Archive {

// Reads a ZIP archive (stored and deflated entries) from a regular file.
//
// The entries are described as the archive's central directory gives them; nothing in a description
// is trusted: names may hold "..", "/" or "\\", sizes may lie, links and folders are reported as
// such. The reader itself never writes anything; what to do with an entry is the caller's choice
// (ConfinedUnpack is the one safe way to put entries on disk).
class ZipReader {
public:
    enum class Error { None, Unreadable, TooLarge, NotAnArchive, Damaged, TooMuchData, SizeMismatch, Stopped };

    struct Entry {
        std::string name;          // as libzip decodes it (CP437 or an extra field's UTF-8 text)
        std::string rawName;       // the bytes the archive stores, zero bytes and control bytes included
        uint64_t size { 0 };       // the declared uncompressed size
        uint64_t compressedSize { 0 };
        bool isDirectory { false };
        bool isSymlink { false };
        bool isEncrypted { false };
    };

    // Opens the file without following a link at its path; nothing when it is not a regular file,
    // is larger than maxArchiveBytes or is not a readable archive (error tells which).
    static std::unique_ptr<ZipReader> open(std::string const& path, uint64_t maxArchiveBytes, Error* error = nullptr);
    ~ZipReader();
    ZipReader(ZipReader const&) = delete;
    ZipReader& operator=(ZipReader const&) = delete;

    std::vector<Entry> const& entries() const { return m_entries; }

    // Inflates entry `index` and hands its bytes to sink in pieces. The bytes are counted as they
    // arrive: more than maxBytes gives TooMuchData, more or fewer than the declared size gives
    // SizeMismatch, a bad checksum or stream gives Damaged, a sink that answers false gives Stopped.
    // The sink may have received part of the entry when this fails.
    using Sink = std::function<bool(uint8_t const* bytes, size_t length)>;
    Error read(size_t index, uint64_t maxBytes, Sink const& sink);
    // The whole entry in memory; nothing when read() would fail.
    std::optional<Foundation::Data> readData(size_t index, uint64_t maxBytes);

    static char const* describe(Error error);

private:
    ZipReader() = default;
    // Fills the entries from libzip's directory and the stored names; fewer entries than names
    // when the two readings disagree.
    void describeEntries(std::vector<std::string> const& names);
    void readOpened(void* file, uint64_t declared, uint64_t maxBytes, Sink const& sink, uint64_t& total, Error& result);
    void* m_archive { nullptr };
    std::vector<Entry> m_entries;
};

}
