/*
 * Works out which content files are missing, in two steps that run on different threads. The first
 * reads the managers and copies the local path and server address of each candidate file into
 * plain strings, without looking at the disk. The second needs nothing but that copy: it tests the
 * local paths, merges repeated ones and turns the rest into download items, asking between groups
 * whether it should give up.
 */
#include "FullDownloadSnapshot.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <OptionsManager.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramsManager.h>
#include <Track.h>
#include <foundation/FileSystem.h>
#include <helpers/HXNSStringAdditions.h>
#include <helpers/Utility.h>

#include <map>

namespace {

// A pair lacking either side, or with an empty one, is left out silently: it could be neither
// tested on the disk nor fetched.
void add(std::vector<FullDownloadSnapshot::PathPair>& list, std::optional<std::string> const& local, std::optional<std::string> const& server)
{
    if (local && server && !local->empty() && !server->empty())
        list.push_back({ *local, *server });
}

}

FullDownloadSnapshot FullDownloadSnapshot::take()
{
    FullDownloadSnapshot snapshot;
    // The picture names the asana would list as missing, whether or not they are: the worker tests.
    bool retina = Utility::isRetina() && !Utility::isIpad();
    for (auto const& asana : AsanasManager::manager().sortedAsanas()) {
        // The user's own asanas are passed over, so their files do not enter the list.
        if (!asana || asana->isOwnAsana())
            continue;
        AsanaFiles files;
        for (auto const& name : { asana->photo(), asana->muscleName() }) {
            if (!name)
                continue;
            // An iPad takes the plain name even when its screen is a retina one, because `retina`
            // excludes it.
            std::string picture = retina ? HXNSStringAdditions::path2x(*name) : *name;
            add(files.images, asana->localPathForImageWithName(picture), asana->serverPathForImageWithName(picture));
        }
        if (asana->sanskritVoiceName())
            add(files.files, asana->sanskritVoicePath(), asana->sanskritVoiceServerPath());
        if (asana->englishVoiceName())
            add(files.files, asana->englishVoicePath(), asana->englishVoiceServerPath());
        if (asana->video())
            add(files.files, asana->videoPath(), asana->videoServerPath());
        if (asana->breathingVideo())
            add(files.files, asana->breathingVideoPath(), asana->breathingVideoServerPath());
        if (asana->voice())
            add(files.files, asana->voicePath(), asana->voiceServerPath());
        snapshot.asanas.push_back(std::move(files));
    }

    auto& programs = ProgramsManager::manager();
    for (auto const& program : programs.quickReceiptPrograms()) {
        // A flag that is unset counts as false, so a program must be explicitly both read-only and
        // a quick receipt to be taken.
        if (!program || !program->isReadonly().value_or(false) || !program->isQuickReceipt().value_or(false))
            continue;
        ProgramFiles files;
        for (auto const& pose : program->poses()) {
            if (pose && pose->voice())
                add(files.voices, pose->voicePath(), pose->voiceServerPath());
        }
        snapshot.programs.push_back(std::move(files));
    }

    for (auto const& playlist : programs.internalPlaylists()) {
        // The first track alone stands for the playlist; one without tracks or whose first track
        // has no file name adds nothing.
        auto tracks = playlist->tracks();
        if (tracks.empty() || !tracks.front()->fileName())
            continue;
        auto name = tracks.front()->fileName();
        add(snapshot.tracks, Track::localPathForTrackWithName(name), Track::serverPathForTrackWithName(name));
    }

    for (auto const& track : OptionsManager::manager().relaxTracks())
        add(snapshot.relaxTracks, track.filePath(), track.serverPath());
    return snapshot;
}

// No value means cancelled, while an empty vector means that nothing is missing; the caller treats
// the two differently. It runs on the worker, so it must not reach for the managers.
std::optional<std::vector<std::shared_ptr<DownloadItem>>> gatherMissingContent(FullDownloadSnapshot const& snapshot,
    std::function<bool()> const& isCancelled)
{
    using Foundation::FileSystem;
    // Local path to server address, in the order collected.
    std::vector<FullDownloadSnapshot::PathPair> collected;
    std::map<std::string, size_t> places;
    // `places` maps a local path to its index in `collected`, which keeps one entry for a path and
    // the order of first appearance. If "a.mp3" comes with address s1 and later with s2, the entry
    // stays where it was and keeps s1, or takes s2 when `replace` is set.
    auto collect = [&](FullDownloadSnapshot::PathPair const& pair, bool replace) {
        if (FileSystem::exists(pair.localPath))
            return;
        auto found = places.find(pair.localPath);
        if (found == places.end()) {
            places.emplace(pair.localPath, collected.size());
            collected.push_back(pair);
        } else if (replace) {
            collected[found->second].serverPath = pair.serverPath;
        }
    };

    for (auto const& asana : snapshot.asanas) {
        for (auto const& pair : asana.images)
            collect(pair, false);
        for (auto const& pair : asana.files)
            collect(pair, false);
        // Polled once per asana, so after a cancel at most the files of the current one are still
        // tested.
        if (isCancelled())
            return std::nullopt;
    }
    for (auto const& program : snapshot.programs) {
        for (auto const& pair : program.voices)
            collect(pair, false);
        if (isCancelled())
            return std::nullopt;
    }
    for (auto const& pair : snapshot.tracks) {
        // For playlist tracks the later address wins, even over one collected from an asana or a
        // program for the same local path.
        collect(pair, true);
        if (isCancelled())
            return std::nullopt;
    }

    std::vector<std::shared_ptr<DownloadItem>> items;
    for (auto const& pair : collected)
        items.push_back(DownloadItem::ItemWithLocalPath(pair.localPath, pair.serverPath));
    // Appended after everything else and without going through `places`, so these are not merged
    // with the entries above.
    for (auto const& pair : snapshot.relaxTracks) {
        if (!FileSystem::exists(pair.localPath))
            items.push_back(DownloadItem::ItemWithLocalPath(pair.localPath, pair.serverPath));
    }
    // Catches a cancel that came after the last poll, as the loops that build the items do not
    // ask.
    if (isCancelled())
        return std::nullopt;
    return items;
}
