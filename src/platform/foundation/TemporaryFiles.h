#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// The work a run keeps in the application's temporary folder under names of one form,
// "<word>-<UUID><ending>" (a film picked, recorded or trimmed, a form's working folder): a new name
// for each piece of work, and, at a start, the removal of what stopped runs left under them. One
// copy of the application runs on a home, so at its start none of that belongs to work under way.
class TemporaryFiles {
public:
    // "<tmp>/<word>-<UUID><ending>"; the ending is empty or begins with a dot (".mp4").
    static std::string newPath(std::string_view word, std::string_view ending = {});
    // Whether a name has that form for the word: the word, a dash, a UUID, then nothing or an
    // ending of a dot and name characters (".mp4.partial").
    static bool isNameOf(std::string_view name, std::string_view word);
    // Removes from the temporary folder whatever has such a name for one of the words: a file, a
    // link (never what it points to) or a folder with what it holds (links inside removed, not
    // followed). Anything else there stays. Answers how many entries went.
    static size_t removeLeftovers(std::vector<std::string_view> const& words);
};

}
