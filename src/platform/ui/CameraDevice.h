#pragma once

#include <foundation/Value.h>

#include <memory>
#include <optional>
#include <string>

namespace UI {

// The camera the image picker takes pictures and films with. The application installs the
// device's camera when the computer has one. Without it, the settings "CameraTestSource" (a picture
// file) and "CameraTestMovie" (a film file) make a stand-in camera that hands out those files, for
// tests and demonstrations; with neither there is no camera at all.
class CameraDevice {
public:
    static constexpr char const* TestPictureSetting = "CameraTestSource";
    static constexpr char const* TestMovieSetting = "CameraTestMovie";

    virtual ~CameraDevice() = default;

    // The installed camera, else the stand-in when a test source is set, else none.
    static std::shared_ptr<CameraDevice> current();
    // Null removes the installed camera.
    static void install(std::shared_ptr<CameraDevice> camera);

    virtual bool canTakePhotos() const = 0;
    virtual bool canRecordMovies() const = 0;
    // The picture the camera sees now, as encoded bytes (JPEG or PNG); nothing when it fails.
    virtual std::optional<Foundation::Data> takePhoto() = 0;
    // Starts a film into the file; false when it cannot start.
    virtual bool startRecording(std::string const& path) = 0;
    // Ends the film; true when the file is complete.
    virtual bool stopRecording() = 0;
    virtual bool isRecording() const = 0;
};

}
