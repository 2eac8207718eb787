#pragma once

#include <foundation/Value.h>
#include <ui/Image.h>

// What the picker wrapper reports to its owner; every method is required.
class PhotoPickerControllerDelegate {
public:
    virtual ~PhotoPickerControllerDelegate() = default;
    virtual void didTakePicture(UI::ImageRef const& image) = 0;
    virtual void didRecordVideo(Foundation::Data const& video) = 0;
    // The picker is done and must be closed.
    virtual void didFinishWithCamera() = 0;
};
