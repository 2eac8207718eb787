/*
 * Helpers for the media tests: reading a film's facts through the backend, which must be installed
 * first, keeping files in a folder that lives as long as its object, and recording how players
 * finish.
 */
#pragma once

#include <media/AudioPlayer.h>
#include <media/MediaInfo.h>
#include <ui/MovieTrimming.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace MediaTest {

// What a film's check would read of it, read here with the installed backend's info(): the tests'
// own reading (the application's picker asks a probe).
inline UI::MovieTrimming::Facts factsOf(std::string const& path)
{
    auto info = Media::MediaInfo::of(path);
    return info ? UI::MovieTrimming::Facts { info->duration, info->width, info->height, info->hasAudio, {} } : UI::MovieTrimming::Facts {};
}

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-media-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs a writable, null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (char* made = mkdtemp(buffer.data()))
            m_path = made;
    }
    ~TemporaryFolder()
    {
        // Given an error code, a failed removal does not throw from the destructor.
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    std::filesystem::path const& path() const { return m_path; }
    std::string file(std::string const& name) const { return (m_path / name).string(); }
    std::string write(std::string const& name, std::string const& bytes) const
    {
        auto full = m_path / name;
        // The name may hold folders: "a/b.mp4" makes "a" first.
        std::filesystem::create_directories(full.parent_path());
        // The unnamed stream closes with this statement, so the bytes are written out before the
        // path is returned.
        std::ofstream(full, std::ios::binary) << bytes;
        return full.string();
    }

private:
    std::filesystem::path m_path;
};

struct FinishRecord : Media::AudioPlayerDelegate {
    struct Entry {
        Media::AudioPlayer* player;
        bool successfully;
    };
    std::vector<Entry> finished;
    std::unique_ptr<Media::AudioPlayer>* destroyOnFinish { nullptr };

    void audioPlayerDidFinishPlaying(Media::AudioPlayer& player, bool successfully) override
    {
        finished.push_back({ &player, successfully });
        // Recorded first, as this may destroy the calling player; its entry's pointer must not be
        // followed afterwards.
        if (destroyOnFinish)
            destroyOnFinish->reset();
    }
};

}
