#pragma once

#include "PhotoPickerControllerDelegate.h"

#include <ui/ImagePickerController.h>
#include <ui/ViewController.h>

#include <media/MediaInfo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class MovieCutProcess;
}

// Owns the platform image picker of the own-asana form and turns its answer into a photo or the
// bytes of a film. A film is taken only when it really is one: a regular file within the size cap
// whose probe finds a video stream no longer than the length cap; anything else is refused with
// an alert. The probe runs in a process of its own where the media backend has one, and the picker
// closes meanwhile: the film is taken, or refused, when its answer comes (a probe that ends without
// one refuses it). A pick without a picture reports nothing, so the photo already held stays.
class PhotoPickerController final : public UI::ViewController, private UI::ImagePickerControllerDelegate {
public:
    static constexpr uint64_t MaximumVideoFileSize = 200ull * 1024 * 1024;
    static constexpr double MaximumVideoDuration = 600;

    PhotoPickerController() = default;
    ~PhotoPickerController() override;
    std::string className() const override { return "PhotoPickerController"; }

    // Drops the previous platform picker and makes a new one for the source.
    void setupImagePicker(UI::ImagePickerController::SourceType source, bool forVideo);
    std::shared_ptr<UI::ImagePickerController> const& imagePickerController() const { return m_imagePickerController; }
    bool pickerForVideo() const { return m_pickerForVideo; }

    PhotoPickerControllerDelegate* photoPickerDelegate() const { return m_photoPickerDelegate; }
    void setPhotoPickerDelegate(PhotoPickerControllerDelegate* delegate) { m_photoPickerDelegate = delegate; }

    // The camera can record films.
    static bool isVideoRecordingAvailable();
    // Why a film file cannot be used; empty when it can.
    static std::string problemWithVideoFile(std::string const& path);
    // Whether a film's probe is under way.
    bool isProbingFilm() const { return m_filmProbe != nullptr; }

private:
    void didFinishPickingMediaWithInfo(UI::ImagePickerController&, UI::ImagePickerInfo const& info) override;
    void imagePickerControllerDidCancel(UI::ImagePickerController&) override;
    void finish();
    // The picked file's own checks, then its probe; the file is removed once it is decided.
    void takeFilm(std::string const& path);
    void filmProbed(std::string const& path, std::string const& problem);
    void dropFilmProbe();

    std::shared_ptr<UI::ImagePickerController> m_imagePickerController;
    bool m_pickerForVideo { false };
    PhotoPickerControllerDelegate* m_photoPickerDelegate { nullptr };
    std::shared_ptr<Media::MovieCutProcess> m_filmProbe;
    std::string m_probedFilm;
};
