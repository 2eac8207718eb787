/*
 * Has SQLite look up the table's root page number, then blanks that page in the file's raw bytes
 * through plain streams, once the connection is closed.
 */
#include "DamagedPage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace TestSupport {

bool zeroRootPage(std::string const& path, std::string const& table)
{
    sqlite3* db = nullptr;
    long root = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &statement, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                root = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    // The last connection's closing folds the log into the file and removes it.
    sqlite3_close(db);
    // Root stays 0 when the open, the query or the look-up fails. Page 1 is refused too, since it
    // holds the file header and the schema.
    if (root < 2)
        return false;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.size() < 100)
        return false;
    // The header stores the size big-endian: bytes 0x10 0x00 give 4096. A stored 1 stands for
    // 65536, which two bytes cannot hold.
    size_t pageSize = (size_t(uint8_t(bytes[16])) << 8) | uint8_t(bytes[17]);
    if (pageSize == 1)
        pageSize = 65536;
    if (bytes.size() < size_t(root) * pageSize)
        return false;
    // Pages count from 1, so root 3 with 4096-byte pages starts at byte 8192.
    std::fill_n(bytes.begin() + std::ptrdiff_t((size_t(root) - 1) * pageSize), pageSize, '\0');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out.flush());
}

}
