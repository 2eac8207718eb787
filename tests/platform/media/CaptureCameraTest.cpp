// The computer's camera through GStreamer, with the test source standing in for a capture device:
// a picture the photo library's guarded decoder accepts, a complete film, and a source that is missing.
#include <media/CaptureCamera.h>
#include <media/GStreamerBackend.h>
#include <ui/PhotoLibrary.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>

#include <gtest/gtest.h>

#include <filesystem>

using Media::CaptureCamera;

namespace {

TEST(CaptureCameraTest, TakesAPictureAfterTheWarmUp)
{
    if (!Media::GStreamerBackend::isAvailable())
        GTEST_SKIP() << "GStreamer is not available";
    CaptureCamera camera("videotestsrc", { { "pattern", "ball" } }, 3);
    ASSERT_TRUE(camera.canTakePhotos());
    auto bytes = camera.takePhoto();
    ASSERT_TRUE(bytes);
    auto decoded = UI::PhotoLibrary::decodeData(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.image->pixelWidth(), 320);
    EXPECT_EQ(decoded.image->pixelHeight(), 240);
}

TEST(CaptureCameraTest, RecordsACompleteFilm)
{
    if (!Media::GStreamerBackend::isAvailable() || !Media::GStreamerBackend::hasElement("x264enc"))
        GTEST_SKIP() << "no H.264 encoder";
    auto path = (std::filesystem::temp_directory_path() / ("zelvo-capture-" + Foundation::Digest::uuidString() + ".mp4")).string();
    CaptureCamera camera("videotestsrc", { { "num-buffers", "15" } }, 0);
    ASSERT_TRUE(camera.canRecordMovies());
    ASSERT_TRUE(camera.startRecording(path));
    EXPECT_TRUE(camera.isRecording());
    EXPECT_FALSE(camera.takePhoto());
    EXPECT_FALSE(camera.startRecording(path));
    EXPECT_TRUE(camera.stopRecording());
    EXPECT_FALSE(camera.isRecording());
    auto bytes = Foundation::FileSystem::readFile(path);
    ASSERT_TRUE(bytes && bytes->size() > 8);
    EXPECT_EQ(std::string(bytes->begin() + 4, bytes->begin() + 8), "ftyp");
    std::filesystem::remove(path);
}

TEST(CaptureCameraTest, AMissingSourceGivesNothing)
{
    CaptureCamera camera("nosuchcamerasrc", {}, 0);
    EXPECT_FALSE(camera.canTakePhotos());
    EXPECT_FALSE(camera.canRecordMovies());
    EXPECT_FALSE(camera.takePhoto());
    EXPECT_FALSE(camera.startRecording("/nonexistent/film.mp4"));
    EXPECT_FALSE(camera.stopRecording());
    // Whatever this computer has, every device listed is one that captures.
    for (auto const& device : CaptureCamera::captureDevices())
        EXPECT_EQ(device.rfind("/dev/video", 0), 0u);
}

}
