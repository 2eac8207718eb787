#pragma once

#include <string>

namespace TestSupport {

// Zeroes the first page of a table's tree in a closed SQLite file (the page size from the file's
// header): the header and the schema stay whole, so the file still opens, and SQLite finds the file
// malformed only when that table is read or written. False when the table or its page is not there.
bool zeroRootPage(std::string const& path, std::string const& table);

}
