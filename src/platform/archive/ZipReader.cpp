#include "ZipReader.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Archive {

namespace {

zip_t* handle(void* archive) { return static_cast<zip_t*>(archive); }

uint32_t le16(uint8_t const* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(uint8_t const* p) { return le16(p) | le16(p + 2) << 16; }
uint64_t le64(uint8_t const* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

bool readAt(int fd, uint64_t offset, uint8_t* buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        auto got = pread(fd, buffer + done, length - done, off_t(offset + done));
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// The names exactly as the central directory stores them. libzip's decoded names are not what the
// archive holds: a name without the UTF-8 flag is read as CP437, which turns control bytes into
// printable characters, and a zero byte inside a name reads as a space.
std::optional<std::vector<std::string>> storedNames(int fd, uint64_t fileSize)
{
    constexpr size_t EndRecordSize = 22;
    if (fileSize < EndRecordSize)
        return std::nullopt;
    size_t tailLength = size_t(std::min<uint64_t>(fileSize, EndRecordSize + 0xFFFF));
    std::vector<uint8_t> tail(tailLength);
    uint64_t tailStart = fileSize - tailLength;
    if (!readAt(fd, tailStart, tail.data(), tailLength))
        return std::nullopt;
    std::optional<size_t> end;
    for (size_t i = tailLength - EndRecordSize + 1; i-- > 0;) {
        if (le32(&tail[i]) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (!end)
        return std::nullopt;
    uint64_t count = le16(&tail[*end + 10]);
    uint64_t directorySize = le32(&tail[*end + 12]);
    uint64_t directoryOffset = le32(&tail[*end + 16]);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        uint64_t locator = tailStart + *end;
        if (locator < 20)
            return std::nullopt;
        std::array<uint8_t, 20> record {};
        if (!readAt(fd, locator - 20, record.data(), record.size()) || le32(record.data()) != 0x07064b50)
            return std::nullopt;
        uint64_t end64 = le64(&record[8]);
        std::array<uint8_t, 56> record64 {};
        if (end64 > fileSize || !readAt(fd, end64, record64.data(), record64.size()) || le32(record64.data()) != 0x06064b50)
            return std::nullopt;
        count = le64(&record64[32]);
        directorySize = le64(&record64[40]);
        directoryOffset = le64(&record64[48]);
    }
    if (directorySize > fileSize || directoryOffset > fileSize - directorySize || count > directorySize / 46)
        return std::nullopt;
    std::vector<uint8_t> directory(static_cast<size_t>(directorySize));
    if (!readAt(fd, directoryOffset, directory.data(), directory.size()))
        return std::nullopt;
    std::vector<std::string> names;
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (directory.size() - at < 46 || le32(&directory[at]) != 0x02014b50)
            return std::nullopt;
        size_t nameLength = le16(&directory[at + 28]);
        size_t rest = nameLength + le16(&directory[at + 30]) + le16(&directory[at + 32]);
        if (directory.size() - at - 46 < rest)
            return std::nullopt;
        names.emplace_back(reinterpret_cast<char const*>(&directory[at + 46]), nameLength);
        at += 46 + rest;
    }
    return names;
}

}

std::unique_ptr<ZipReader> ZipReader::open(std::string const& path, uint64_t maxArchiveBytes, Error* error)
{
    auto fail = [error](Error reason) -> std::unique_ptr<ZipReader> {
        if (error)
            *error = reason;
        return nullptr;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(Error::Unreadable);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(Error::Unreadable);
    }
    if (uint64_t(info.st_size) > maxArchiveBytes) {
        ::close(fd);
        return fail(Error::TooLarge);
    }
    if (info.st_size == 0) {
        ::close(fd);
        return fail(Error::NotAnArchive);
    }
    // A directory that cannot be held in memory makes the archive unreadable, never a throw here,
    // where the descriptor would be lost with it.
    std::optional<std::vector<std::string>> names;
    try {
        names = storedNames(fd, uint64_t(info.st_size));
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        names.reset();
    }
    int zipError = 0;
    // No consistency check: it refuses the same name twice, which shared files written by older
    // versions hold. Sizes are checked while reading instead.
    zip_t* archive = zip_fdopen(fd, 0, &zipError);
    if (!archive) {
        ::close(fd);
        return fail(zipError == ZIP_ER_NOZIP ? Error::NotAnArchive : Error::Damaged);
    }
    std::unique_ptr<ZipReader> reader(new (std::nothrow) ZipReader);
    if (!reader) {
        zip_discard(archive);
        return fail(Error::Damaged);
    }
    reader->m_archive = archive;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || !names || names->size() != uint64_t(count))
        return fail(Error::Damaged);
    try {
        reader->describeEntries(*names);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        return fail(Error::Damaged);
    }
    if (reader->m_entries.size() != names->size())
        return fail(Error::Damaged);
    return reader;
}

void ZipReader::describeEntries(std::vector<std::string> const& names)
{
    auto* archive = handle(m_archive);
    size_t count = names.size();
    m_entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            return;
        Entry entry;
        entry.name = stat.name;
        entry.rawName = names[i];
        // libzip's own raw name must be the same bytes (where it reads a zero byte as a space), or
        // the two readings of the directory disagree about which entry this is.
        char const* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        std::string spaced = entry.rawName;
        std::replace(spaced.begin(), spaced.end(), '\0', ' ');
        if (!raw || std::string_view(raw) != spaced)
            return;
        entry.size = stat.size;
        entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        entry.isEncrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0) {
            mode_t mode = attributes >> 16;
            if (system == ZIP_OPSYS_UNIX) {
                entry.isSymlink = S_ISLNK(mode);
                entry.isDirectory = S_ISDIR(mode);
            } else if (system == ZIP_OPSYS_DOS) {
                entry.isDirectory = attributes & 0x10;
            }
        }
        if (!entry.name.empty() && entry.name.back() == '/')
            entry.isDirectory = true;
        m_entries.push_back(std::move(entry));
    }
}

ZipReader::~ZipReader()
{
    if (m_archive)
        zip_discard(handle(m_archive));
}

ZipReader::Error ZipReader::read(size_t index, uint64_t maxBytes, Sink const& sink)
{
    if (index >= m_entries.size())
        return Error::Damaged;
    auto const& entry = m_entries[index];
    if (entry.size > maxBytes)
        return Error::TooMuchData;
    zip_file_t* file = zip_fopen_index(handle(m_archive), index, 0);
    if (!file)
        return Error::Damaged;
    // Read in small pieces: libzip inflates as much as is asked for, whatever the header declared.
    uint64_t total = 0;
    Error result = Error::None;
    // Whatever the sink throws stops the reading here, so that the entry is closed.
    try {
        readOpened(file, entry.size, maxBytes, sink, total, result);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        result = Error::Stopped;
    }
    zip_fclose(file);
    if (result == Error::None && total != entry.size)
        result = Error::SizeMismatch;
    return result;
}

void ZipReader::readOpened(void* opened, uint64_t declared, uint64_t maxBytes, Sink const& sink, uint64_t& total, Error& result)
{
    auto* file = static_cast<zip_file_t*>(opened);
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            result = Error::Damaged;
            break;
        }
        if (got == 0)
            break;
        total += uint64_t(got);
        if (total > declared) {
            result = Error::SizeMismatch;
            break;
        }
        if (total > maxBytes) {
            result = Error::TooMuchData;
            break;
        }
        if (!sink(buffer.data(), size_t(got))) {
            result = Error::Stopped;
            break;
        }
    }
}

std::optional<Foundation::Data> ZipReader::readData(size_t index, uint64_t maxBytes)
{
    Foundation::Data data;
    auto error = read(index, maxBytes, [&data](uint8_t const* bytes, size_t length) {
        data.insert(data.end(), bytes, bytes + length);
        return true;
    });
    if (error != Error::None)
        return std::nullopt;
    return data;
}

char const* ZipReader::describe(Error error)
{
    switch (error) {
    case Error::None: return "no error";
    case Error::Unreadable: return "not a readable regular file";
    case Error::TooLarge: return "archive too large";
    case Error::NotAnArchive: return "not a ZIP archive";
    case Error::Damaged: return "damaged archive";
    case Error::TooMuchData: return "entry too large";
    case Error::SizeMismatch: return "entry size differs from its declared size";
    case Error::Stopped: return "reading stopped";
    }
    return "unknown error";
}

}
