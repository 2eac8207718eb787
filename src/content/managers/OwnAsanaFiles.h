#pragma once

#include <foundation/Value.h>

#include <string>
#include <vector>

// The media files one change of own asanas puts in place, so that the change is stored whole or not
// at all. Each new file is first written (or moved) under a hidden name beside its place; only when
// every one of them is there are they swapped in, each file they replace kept aside under a hidden
// name of its own. The record is stored after that: keep() then lets the replaced files go, and
// undo() (also what the destructor does when keep() was not called) takes the new files away and
// puts the replaced ones back, whether or not they were swapped in yet.
class OwnAsanaFiles {
public:
    OwnAsanaFiles() = default;
    ~OwnAsanaFiles();
    OwnAsanaFiles(OwnAsanaFiles const&) = delete;
    OwnAsanaFiles& operator=(OwnAsanaFiles const&) = delete;

    // False (logged) when the file cannot be prepared; nothing is in its place then.
    bool write(std::string const& path, Foundation::Data const& bytes);
    // The file at `from` becomes the new file; it leaves `from` (an undo removes it).
    bool move(std::string const& path, std::string const& from);
    // Swaps every prepared file in; false when one cannot be, and then none is.
    bool putInPlace();
    void keep();
    void undo();

    bool isEmpty() const { return m_files.empty(); }
    // The places of the new files.
    std::vector<std::string> paths() const;

private:
    struct File {
        std::string path;
        std::string prepared;
        std::string replaced;
        bool placed { false };
    };
    File& prepare(std::string const& path);

    std::vector<File> m_files;
    bool m_settled { false };
};
