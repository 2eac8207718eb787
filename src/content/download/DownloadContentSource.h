#pragma once

#include <memory>
#include <string>
#include <vector>

class Pose;
class Program;

// One content file a screen may need: where it lies on the device and its full URL on the content
// server.
struct DownloadContentFile {
    std::string localPath;
    std::string serverPath;
};

// What the download manager needs from the content managers to list the files of a program. The
// content managers implement it and install it with DownloadManager::setContentSource(); the manager
// itself drops the files that already exist.
class DownloadContentSource {
public:
    virtual ~DownloadContentSource() = default;

    // The program's steps in ascending position.
    virtual std::vector<std::shared_ptr<Pose>> sortedPosesForProgram(std::shared_ptr<Program> const& program) = 0;
    // The files one step needs, in this order: the asana's pictures, its name voices (unless the
    // pose-name voicing choice is none), its video (when videos play at a pose's start), the
    // description voice (the step's own in a read-only program, else the asana's), the breathing
    // video. Nothing for an own asana.
    virtual std::vector<DownloadContentFile> contentFilesForPose(std::shared_ptr<Pose> const& pose,
        std::shared_ptr<Program> const& program) = 0;
    // The files of the tracks of the program's playlist; nothing without playlist.
    virtual std::vector<DownloadContentFile> contentFilesForPlaylist(std::shared_ptr<Program> const& program) = 0;
};
