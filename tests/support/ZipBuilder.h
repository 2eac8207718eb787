#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// Builds ZIP archives byte by byte, so a test can make any archive a hostile sender could: names
// with "..", "/" or a zero byte, the same name twice, links, folders, the encryption flag, and
// declared sizes that lie.
struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate { true };
    // The uncompressed size written into both headers; the true size when unset.
    std::optional<uint32_t> declaredSize;
    // General-purpose flags; bit 0 marks an encrypted entry.
    uint16_t flags { 0 };
    // Made by UNIX (3) with a regular file's mode, unless the test says otherwise.
    uint8_t system { 3 };
    uint32_t externalAttributes { 0100644u << 16 };

    static ZipEntry file(std::string name, std::string data)
    {
        ZipEntry entry;
        entry.name = std::move(name);
        entry.data = std::move(data);
        return entry;
    }
    static ZipEntry symlink(std::string name, std::string target)
    {
        auto entry = file(std::move(name), std::move(target));
        entry.deflate = false;
        entry.externalAttributes = 0120777u << 16;
        return entry;
    }
    static ZipEntry folder(std::string name)
    {
        auto entry = file(std::move(name), {});
        entry.deflate = false;
        entry.externalAttributes = (040755u << 16) | 0x10;
        return entry;
    }
};

std::string buildZip(std::vector<ZipEntry> const& entries);
// Writes the bytes to a file; false when it cannot.
bool writeBytes(std::string const& path, std::string const& bytes);

}
