#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <vector>

namespace Foundation {

// Small file helpers. None throws; failures come back as false or std::nullopt.
// Symbolic links are never followed where it matters: remove() deletes a link, not what it points
// to, and isDirectory()/isFile() describe the link itself.
class FileSystem {
public:
    // True when something (a file, a folder or a link, even a dangling one) is at the path.
    static bool exists(std::string const& path);
    static bool isDirectory(std::string const& path);
    static bool isFile(std::string const& path);
    static bool isSymlink(std::string const& path);
    static std::optional<uint64_t> fileSize(std::string const& path);

    // Creates the folder and its missing parents; true when the folder exists afterwards.
    static bool createDirectories(std::string const& path);
    // The same; when the folder could not be made, `reason` receives the system's error (errno).
    static bool createDirectories(std::string const& path, int& reason);
    // Why nothing can be written into the folder (or the nearest one above it that exists), looked
    // at directly, as an errno value: EROFS or EACCES when it cannot be written to, ENOSPC when its
    // disk has no room left; 0 when neither is so.
    static int writeRefusal(std::string const& folder);
    // Removes a file, a link or a whole folder tree (links inside are removed, not followed).
    // True when nothing is at the path afterwards.
    static bool remove(std::string const& path);
    // Renames, replacing a file at the destination; falls back to copy and remove across devices.
    static bool move(std::string const& from, std::string const& to);
    static bool copyFile(std::string const& from, std::string const& to);
    // Gives the file a second name (a hard link) in the same file system, never following a link;
    // false when something is at `to` already or the file system has no such names.
    static bool link(std::string const& from, std::string const& to);

    // Copies a file or a whole folder tree to a path where nothing is yet; links are left out, never
    // followed. False when anything could not be copied (what was copied stays).
    static bool copyItem(std::string const& from, std::string const& to);

    // NoSpace: the copy found no room on its disk (or in the user's quota); NotWritable: its folder
    // cannot be written to; Failed: anything else (the source could not be read, say).
    enum class CopyResult { Copied, NotRegularFile, TooLarge, NoSpace, NotWritable, Failed };
    // Copies a regular file in pieces, never holding it whole. The source is opened first (never
    // following a link, never waiting on a pipe) and the opened file is what gets checked, so a swap
    // after any earlier look at the path cannot change what is read. More than maxBytes (by its size
    // or by what reading finds) is refused. The copy lands like writeFileAtomically: all or nothing.
    static CopyResult copyRegularFile(std::string const& from, std::string const& to, uint64_t maxBytes);
    // Names (not paths) of the folder's entries, sorted; empty when it is not a readable folder.
    static std::vector<std::string> list(std::string const& path);

    // A regular file's bytes (a link is followed); nothing for anything else, a pipe included.
    static std::optional<Data> readFile(std::string const& path);
    // The same, and nothing for a file of more than maxBytes, which is not read.
    static std::optional<Data> readFile(std::string const& path, uint64_t maxBytes);
    static std::optional<std::string> readText(std::string const& path);
    // Writes to a temporary name in the same folder, flushes it, then renames it over the path, so a
    // reader sees either the old or the new content, never a part. The folder must exist. The
    // temporary name is short and hidden, whatever the length of the file's own name. False leaves
    // the system's reason in errno (ENOSPC when the disk has no room for the file).
    static bool writeFileAtomically(std::string const& path, Data const& data);
    static bool writeFileAtomically(std::string const& path, std::string_view text);
    // Whether the name is one of the hidden temporary names that the atomic write and the copy give
    // their file until it is renamed: what lies under such a name is only ever a part left by a
    // write that was stopped.
    static bool isTemporaryName(std::string_view name);

    // A test seam: called, on whichever thread makes the change, just before each change of this
    // class lands on the disk (a rename, a removal, the rename that ends an atomic write or a copy
    // once its hidden temporary file is written, a new link). A test that ends the process there
    // sees what a stop at that moment leaves. Null (the default) calls nothing.
    static void setChangeObserver(void (*observer)());
};

}
