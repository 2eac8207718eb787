#pragma once

#include <ui/Image.h>

#include <string>

// What the picker wrapper reports to its owner.
class PhotoPickerControllerDelegate {
public:
    virtual ~PhotoPickerControllerDelegate() = default;
    virtual void didTakePicture(UI::ImageRef const& image) = 0;
    // A film taken: its file, in the temporary folder and the delegate's to move or remove (a film
    // is never held in memory whole), and its length in seconds as its probe read it.
    virtual void didRecordVideo(std::string const& file, double length) = 0;
    // The picker is done and must be closed.
    virtual void didFinishWithCamera() = 0;
    // A film's probe began or ended (PhotoPickerController::isProbingFilm).
    virtual void filmProbeDidChange() { }
};
