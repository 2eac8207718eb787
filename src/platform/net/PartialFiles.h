#pragma once

#include <cstddef>
#include <string>

namespace Net {

// The partial files of resumable downloads: "<tmp>/<UUID>.tmp" in the application's temporary
// folder, one new name per transfer.
class PartialFiles {
public:
    static std::string newPath();
    // Whether a file name has the form of a partial file.
    static bool isPartialFileName(std::string const& name);
    // Removes the partial files a stopped run left behind (anything else in the folder stays);
    // answers how many went.
    static size_t removeLeftovers();
};

}
