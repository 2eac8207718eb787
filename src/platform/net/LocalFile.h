#pragma once

// The reading of file:// addresses, shared by the asynchronous and the synchronous requests.
// Nothing outside this folder includes it.

#include "Response.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Net::Detail {

// One file of a local folder, opened for reading from an offset to the length it had when it was
// opened. Whatever stands at the name when it is opened (a FIFO, a device, a link swapped in after
// any earlier look) cannot make the open wait: the open does not block or follow a link at the
// last component, and what was opened is read only when it is a regular file.
class LocalFile {
public:
    LocalFile() = default;
    LocalFile(LocalFile const&) = delete;
    LocalFile& operator=(LocalFile const&) = delete;
    ~LocalFile();

    // Opens the file `url` names, to be read from `rangeFrom` (the whole file without one). A file
    // that is not there (or cannot be opened) is FileNotFound, one this user may not read
    // NotReadable, anything but a regular file NotRegularFile, a range past the end FileNotFound as
    // libcurl tells it.
    std::optional<Error> open(std::string const& url, std::optional<uint64_t> rangeFrom);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // As an HTTP answer would say it: 200, or 206 with the range's Content-Range when one was
    // asked for; the length counts the bytes to be read.
    Response response() const;

    // Reads at most `capacity` bytes into `buffer`; 0 once every byte of the length was read. A file
    // that ends before its length (cut short while it was read) fails as a lost connection would.
    struct Read {
        size_t length { 0 };
        std::optional<Error> error;
    };
    Read read(char* buffer, size_t capacity);
    uint64_t remaining() const { return m_end - m_position; }

private:
    int m_fd { -1 };
    std::string m_url;
    bool m_ranged { false };
    uint64_t m_start { 0 };
    uint64_t m_position { 0 };
    uint64_t m_end { 0 };
};

}
