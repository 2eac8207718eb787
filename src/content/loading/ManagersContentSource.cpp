/*
 * Answers the download manager's questions about which files a program needs, as pairs of local
 * and server path. Steps are resolved to catalogue asanas, and the current options decide which of
 * their voices and videos are listed. Nothing here looks at the disk, so files already present are
 * listed too.
 */
#include "ManagersContentSource.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <OptionsManager.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramsManager.h>
#include <Track.h>
#include <download/DownloadManager.h>

namespace {

// A pair with either path unset or empty is dropped, so callers can pass paths on without testing
// them.
void add(std::vector<DownloadContentFile>& files, std::optional<std::string> const& local, std::optional<std::string> const& server)
{
    if (local && server && !local->empty() && !server->empty())
        files.push_back({ *local, *server });
}

}

std::vector<std::shared_ptr<Pose>> ManagersContentSource::sortedPosesForProgram(std::shared_ptr<Program> const& program)
{
    if (!program)
        return {};
    return ProgramsManager::manager().sortedPosesForProgram(program);
}

std::vector<DownloadContentFile> ManagersContentSource::contentFilesForPose(std::shared_ptr<Pose> const& pose,
    std::shared_ptr<Program> const& program)
{
    std::vector<DownloadContentFile> files;
    if (!pose)
        return files;
    auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
    // An unknown asana and a user's own one both give an empty list, not an error.
    if (!asana || asana->isOwnAsana())
        return files;

    for (auto const& name : asana->imagesToDownload().value_or(std::vector<std::string>()))
        add(files, asana->localPathForImageWithName(name), asana->serverPathForImageWithName(name));

    auto& options = OptionsManager::manager();
    // 2 is "no pose names"; both languages are listed otherwise, so a later change of the choice
    // finds its voice already on the device.
    if (options.asanaNameLanguage() != 2) {
        if (asana->sanskritVoiceName())
            add(files, asana->sanskritVoicePath(), asana->sanskritVoiceServerPath());
        if (asana->englishVoiceName())
            add(files, asana->englishVoicePath(), asana->englishVoiceServerPath());
    }
    // The option is read at each call, so a list made before it changed may lack the video.
    if (options.playVideoAtStart() && asana->video())
        add(files, asana->videoPath(), asana->videoServerPath());

    // A read-only program prefers the step's own voice. If the step has none, or the program is
    // missing or editable, the asana's voice is taken; the two are never listed together.
    bool readonly = program && program->isReadonly().value_or(false);
    if (readonly && pose->voice())
        add(files, pose->voicePath(), pose->voiceServerPath());
    else if (asana->voice())
        add(files, asana->voicePath(), asana->voiceServerPath());

    // Not tied to the video option above: a breathing asana lists this video even when
    // playVideoAtStart() is off.
    if (asana->isBreathing().value_or(false) && asana->breathingVideo())
        add(files, asana->breathingVideoPath(), asana->breathingVideoServerPath());
    return files;
}

std::vector<DownloadContentFile> ManagersContentSource::contentFilesForPlaylist(std::shared_ptr<Program> const& program)
{
    std::vector<DownloadContentFile> files;
    if (!program)
        return files;
    auto playlist = program->playlist();
    if (!playlist)
        return files;
    for (auto const& track : playlist->tracks())
        add(files, track->filePath(), track->fileServerPath());
    return files;
}

void installContentSource()
{
    DownloadManager::manager().setContentSource(std::make_shared<ManagersContentSource>());
}
