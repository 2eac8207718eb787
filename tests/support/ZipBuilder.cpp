/*
 * Packs a list of entries into a ZIP archive held in memory, and writes bytes to a file. Each
 * entry goes out at once as header, name and data, while its directory record collects in a second
 * string that is appended after the last entry, ahead of the closing record. Names, flags and
 * declared sizes are copied as the entry gives them, so the headers can disagree with the data.
 */
#include "ZipBuilder.h"

#include <zlib.h>

#include <fstream>

namespace TestSupport {

namespace {

void put16(std::string& out, uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::string rawDeflate(std::string const& data)
{
    z_stream stream {};
    // Negative window bits give a bare deflate stream, without the zlib header and checksum that a
    // ZIP entry must not carry.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets the single Z_FINISH call below finish the stream.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}

std::string buildZip(std::vector<ZipEntry> const& entries)
{
    std::string out;
    std::string directory;
    for (auto const& entry : entries) {
        // The checksum covers the uncompressed data, also when the entry is deflated.
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<Bytef const*>(entry.data.data()), uInt(entry.data.size())));
        std::string stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        uint32_t size = entry.declaredSize.value_or(uint32_t(entry.data.size()));
        uint16_t method = entry.deflate ? 8 : 0;
        // Taken before the local header is written, because the directory record must point at
        // that header's first byte.
        uint32_t offset = uint32_t(out.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, method);
        put32(out, 0); // time and date
        put32(out, crc);
        put32(out, uint32_t(stored.size()));
        put32(out, size);
        put16(out, uint32_t(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += stored;

        put32(directory, 0x02014b50);
        // The system goes in the high byte: 3 gives 0x0314.
        put16(directory, (uint32_t(entry.system) << 8) | 20);
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, uint32_t(stored.size()));
        put32(directory, size);
        put16(directory, uint32_t(entry.name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, entry.externalAttributes);
        put32(directory, offset);
        directory += entry.name;
    }
    uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

bool writeBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

}
