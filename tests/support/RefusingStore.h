#pragma once

#include <string>

namespace TestSupport {

// Makes a real SQLite store file refuse every write (insert, update, delete of any table) while it
// still answers reads, through triggers in the file itself, so it holds whatever user the tests run
// as. Works on a store another connection has open. allowWrites takes the triggers away again.
bool refuseWrites(std::string const& path);
// The same for deletions only: rows may be added and changed, never removed.
bool refuseDeletes(std::string const& path);
bool allowWrites(std::string const& path);

}
