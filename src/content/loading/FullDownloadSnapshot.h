#pragma once

#include <download/DownloadItem.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Plain values of everything the full content download may fetch, taken on the main thread so that
// the gathering worker never touches a manager, a store or an object fetched from one.
struct FullDownloadSnapshot {
    struct PathPair {
        std::string localPath;
        std::string serverPath;
    };
    // One catalogue asana: its pictures, then its name voices, videos and description voice.
    struct AsanaFiles {
        std::vector<PathPair> images;
        std::vector<PathPair> files;
    };
    // The pose voices of one ready-made program.
    struct ProgramFiles {
        std::vector<PathPair> voices;
    };

    std::vector<AsanaFiles> asanas;
    std::vector<ProgramFiles> programs;
    // The first track of each built-in playlist.
    std::vector<PathPair> tracks;
    std::vector<PathPair> relaxTracks;

    // Reads the content managers; main thread only.
    static FullDownloadSnapshot take();
};

// The gathering: the missing files of the snapshot as new items, one per local path, the relax
// tracks last. Tests `isCancelled` after each asana, program and track and once at the end, and gives
// nothing when it was cancelled. Reads only the snapshot and the file system.
std::optional<std::vector<std::shared_ptr<DownloadItem>>> gatherMissingContent(FullDownloadSnapshot const& snapshot,
    std::function<bool()> const& isCancelled);
