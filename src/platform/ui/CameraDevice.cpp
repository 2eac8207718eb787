/*
 * Chooses the camera the program uses: the one given to install(), else one built from the two
 * settings, else null. The installed camera sits in a single process-wide slot that current()
 * looks at first. Without it, each current() call reads the settings again and builds a separate
 * camera with its own recording state, so a caller must keep the same pointer from
 * startRecording() to stopRecording().
 */
#include "CameraDevice.h"

#include "PhotoLibrary.h"

#include <foundation/Settings.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UI {

namespace {

std::shared_ptr<CameraDevice>& installed()
{
    // Allocated once and never deleted, so the slot stays usable while other static objects are
    // destroyed at exit.
    static auto* camera = new std::shared_ptr<CameraDevice>;
    return *camera;
}

// Hands out the files the settings name: the picture as it is, the film copied into the recording.
class TestCamera final : public CameraDevice {
public:
    TestCamera(std::string picture, std::string movie)
        : m_picture(std::move(picture))
        , m_movie(std::move(movie))
    {
    }

    bool canTakePhotos() const override { return !m_picture.empty(); }
    bool canRecordMovies() const override { return !m_movie.empty(); }

    std::optional<Foundation::Data> takePhoto() override
    {
        if (m_picture.empty())
            return std::nullopt;
        return PhotoLibrary::readRegularFile(m_picture, PhotoLibrary::MaximumFileSize);
    }

    bool startRecording(std::string const& path) override
    {
        if (m_movie.empty() || m_recording)
            return false;
        // Only the path is remembered here; the target file is written by the copy in
        // stopRecording().
        m_target = path;
        m_recording = true;
        return true;
    }

    bool stopRecording() override
    {
        if (!m_recording)
            return false;
        // Cleared before the copy, so a failed copy still ends the recording and another can
        // start.
        m_recording = false;
        return PhotoLibrary::copyRegularFile(m_movie, m_target, PhotoLibrary::MaximumMovieFileSize) == std::nullopt;
    }

    bool isRecording() const override { return m_recording; }

private:
    std::string m_picture;
    std::string m_movie;
    std::string m_target;
    bool m_recording { false };
};

}

std::shared_ptr<CameraDevice> CameraDevice::current()
{
    if (installed())
        return installed();
    std::string picture = Foundation::Settings::string(TestPictureSetting);
    std::string movie = Foundation::Settings::string(TestMovieSetting);
    if (picture.empty() && movie.empty())
        return nullptr;
    return std::make_shared<TestCamera>(std::move(picture), std::move(movie));
}

void CameraDevice::install(std::shared_ptr<CameraDevice> camera)
{
    installed() = std::move(camera);
}

}
