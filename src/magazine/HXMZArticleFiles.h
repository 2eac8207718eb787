#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Posted on the main thread (no object) when files the magazine asked for have been read.
extern char const* const HXMZArticleFilesDidReadNotification;

// The JSON files of the articles' folders ("variables_<lang>.json", "attributes.json"), read and
// parsed on a worker thread, each once for as long as it stays the same file (its device, inode, size
// and time of change): the magazine asks for a title for every article it lists, and each time it is
// opened, so reading the file on every call kept the window's thread busy for minutes with large ones.
//
// A file is asked for on the main thread: its parsed form when it is there, or a pending answer while
// the worker reads it (HXMZArticleFilesDidReadNotification follows). What is kept of every file is
// small (whether it read as a dictionary, and its "title"); the whole parsed value is kept only for the
// files asked for whole (a page being shown), within MaxKeptBytes of their sizes. Files that are not
// regular, are links or are larger than MaxFileBytes read as unreadable without being opened.
class HXMZArticleFiles {
public:
    static constexpr uint64_t MaxFileBytes = 4ull << 20;
    static constexpr uint64_t MaxKeptBytes = 16ull << 20;

    enum class State { Reading, Unreadable, Read };
    struct File {
        State state { State::Reading };
        bool isDictionary { false };
        // The "title" of a dictionary when it is a text or a number (as its text).
        std::optional<std::string> title;
        // The parsed file; only when asked for whole.
        std::shared_ptr<Foundation::Value const> value;
    };

    static HXMZArticleFiles& shared();
    // Forgets every file read (tests, after moving the application's home); a read under way is dropped.
    static void reset();

    File file(std::string const& path, bool whole = false);

    // Whether a file asked for is still being read.
    bool isReading() const;
    // Waits until the worker has read everything asked for and takes what it read (tests, benchmarks).
    void waitUntilRead();

    struct Impl;

private:
    HXMZArticleFiles();
    std::shared_ptr<Impl> m_impl;
};
