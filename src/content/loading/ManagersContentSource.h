#pragma once

#include <download/DownloadContentSource.h>

#include <memory>

// Lists the content files of programs and steps from the content managers and the content paths, for
// the download manager. Main thread only, like the managers it asks.
class ManagersContentSource : public DownloadContentSource {
public:
    std::vector<std::shared_ptr<Pose>> sortedPosesForProgram(std::shared_ptr<Program> const& program) override;
    std::vector<DownloadContentFile> contentFilesForPose(std::shared_ptr<Pose> const& pose,
        std::shared_ptr<Program> const& program) override;
    std::vector<DownloadContentFile> contentFilesForPlaylist(std::shared_ptr<Program> const& program) override;
};

// Gives the download manager its content source; the application calls it once at start, before any
// screen asks for the content of a program.
void installContentSource();
