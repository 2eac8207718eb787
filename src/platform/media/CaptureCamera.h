#pragma once

#include <ui/CameraDevice.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Media {

// The computer's camera through GStreamer: a picture is the frame that follows a short warm-up (so
// the camera's exposure has settled), encoded as JPEG; a film is recorded as H.264 in MP4 until it
// is stopped. The application installs it for the first video capture device it finds.
class CaptureCamera final : public UI::CameraDevice {
public:
    using Properties = std::vector<std::pair<std::string, std::string>>;

    // The first V4L2 device (/dev/video0 to /dev/video63) that can capture video, or none.
    static std::shared_ptr<CaptureCamera> firstDevice();
    static std::vector<std::string> captureDevices();

    // A source element by its factory name and properties ("v4l2src" with its "device"; tests use
    // "videotestsrc"). `warmUpFrames` frames are dropped before a picture is kept.
    CaptureCamera(std::string sourceFactory, Properties properties, int warmUpFrames);
    ~CaptureCamera() override;

    bool canTakePhotos() const override;
    bool canRecordMovies() const override;
    std::optional<Foundation::Data> takePhoto() override;
    bool startRecording(std::string const& path) override;
    bool stopRecording() override;
    bool isRecording() const override { return m_recording != nullptr; }

private:
    void* makeSource() const;

    std::string m_sourceFactory;
    Properties m_properties;
    int m_warmUpFrames { 0 };
    // The recording pipeline while a film is being made.
    void* m_recording { nullptr };
};

}
