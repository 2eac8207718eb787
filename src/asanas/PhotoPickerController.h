#pragma once

#include "PhotoPickerControllerDelegate.h"

#include <ui/ImagePickerController.h>
#include <ui/ViewController.h>

#include <media/FilmProbe.h>

#include <cstdint>
#include <memory>
#include <string>

// Owns the platform image picker of the own-asana form and turns its answer into a photo or a film's
// file. A film is taken only when it really is one: a regular file within the size cap (a library
// film is judged by its size before it is copied) whose probe finds a video stream no longer than
// the length cap; anything else is refused with an alert that says why. A film the picker's check
// read already is taken with the length it read; any other is probed (FilmProbe: in a process of
// its own, within a time limit) while the picker closes, and taken or refused when the answer
// comes. A pick without a picture reports nothing, so the photo already held stays.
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
    // Why a film file cannot be used, by the file alone (a regular file, not empty, within the size
    // cap); empty when it can.
    static std::string problemWithVideoFile(std::string const& path);
    // Why a film whose probe came to that cannot be used; empty when it can.
    static std::string problemWithProbedFilm(Media::FilmProbeResult const& result);
    // Whether a film's probe is under way.
    bool isProbingFilm() const { return m_filmProbe != nullptr; }

private:
    void didFinishPickingMediaWithInfo(UI::ImagePickerController&, UI::ImagePickerInfo const& info) override;
    void imagePickerControllerDidCancel(UI::ImagePickerController&) override;
    bool shouldPickFilm(UI::ImagePickerController&, std::string const& path, uint64_t size) override;
    void finish();
    // The picked file's own checks, then its probe unless its length is known; the file is the
    // delegate's once taken, and removed when refused.
    void takeFilm(std::string const& path, std::optional<double> length);
    void decideFilm(std::string const& path, std::string const& problem, double length);
    void refuseFilm(std::string const& problem);
    void dropFilmProbe();
    void tellProbeChange();

    std::shared_ptr<UI::ImagePickerController> m_imagePickerController;
    bool m_pickerForVideo { false };
    PhotoPickerControllerDelegate* m_photoPickerDelegate { nullptr };
    std::shared_ptr<void> m_filmProbe;
    std::string m_probedFilm;
};
