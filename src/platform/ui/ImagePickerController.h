#pragma once

#include "CameraDevice.h"
#include "ImageCropView.h"
#include "MovieTrimming.h"
#include "NavigationController.h"
#include "PhotoLibrary.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class ImagePickerController;

// What a pick gives.
struct ImagePickerInfo {
    // ImagePickerController::ImageType or MovieType.
    std::string mediaType;
    // A picture as taken or picked, upright.
    ImageRef originalImage;
    // A picture when editing is allowed: the part chosen in the editing step, of the editing shape.
    ImageRef editedImage;
    // A film: a file in the temporary folder that is the caller's to keep or remove (trimmed when
    // the trim step cut it).
    std::string mediaURL;
    // The library file that was picked.
    std::string referenceURL;
    // A film's length as its check read it, in seconds, when the film handed over is the file the
    // check read (not one the trim step made); none when it was not checked.
    std::optional<double> mediaDuration;
};

// The picker never closes itself: the delegate dismisses it (or its popover) on either answer.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMediaWithInfo(ImagePickerController&, ImagePickerInfo const&) { }
    virtual void imagePickerControllerDidCancel(ImagePickerController&) { }
    // A library film about to be taken, judged by its file alone (its size) before anything copies
    // or reads it: false refuses it, the delegate telling the user why, and the grid stays.
    virtual bool shouldPickFilm(ImagePickerController&, std::string const& /*path*/, uint64_t /*size*/) { return true; }
};

// Picks a picture or a film from the photo library (a grid of thumbnails, usually shown in a
// popover) or takes one with the camera (a modal screen). The media types say what may be picked:
// pictures by default. A library file that cannot be used (not a picture, cut off, too large, with
// too many pixels) is refused with an alert and the picker stays open. When editing is allowed, a
// picture is shown in an editing step first: the user moves and scales a frame of the editing shape
// over it (a square unless the caller stores another shape), Choose hands it over with that frame as
// the edited image, Cancel goes back to the grid or the camera.
//
// A library film is judged by its file first (a regular file within the size caps, the delegate's
// included), then copied in pieces on a worker while a screen says that it is being checked, with
// Cancel. When editing is allowed it then goes through the trim step the application installs
// (MovieTrimming): the step's check reads it first, away from the window, and the step opens only
// for a film the check found readable; any other is refused with the check's reason. Left whole it is
// handed over as it is (with the length the check read), trimmed as the new file the step made;
// Cancel there goes back to the grid or the camera's film. Without editing, or without a step, a film
// is handed over whole, unchecked.
class ImagePickerController : public NavigationController {
public:
    enum class SourceType : unsigned { PhotoLibrary = 0, Camera = 1 };

    static constexpr char const* ImageType = "public.image";
    static constexpr char const* MovieType = "public.movie";
    // A picked picture is handed over at most this many pixels on its longer side.
    static constexpr int MaximumPictureSide = 4096;
    static constexpr double TileSize = 75;
    // The names of the films it keeps in the temporary folder ("picked-<UUID>.mp4", a library film's
    // copy; "capture-<UUID>.mp4", a film the camera recorded).
    static constexpr char const* PickedFilmWord = "picked";
    static constexpr char const* RecordedFilmWord = "capture";
    static constexpr double TileGap = 4;

    ImagePickerController();
    ~ImagePickerController() override;
    std::string className() const override { return "ImagePickerController"; }

    // The library is always there (it may be empty); the camera only where one is.
    static bool isSourceTypeAvailable(SourceType source);
    // What the source can give: the library both kinds, the camera what it can do.
    static std::vector<std::string> availableMediaTypesForSourceType(SourceType source);

    SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType source);
    std::vector<std::string> const& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(std::vector<std::string> types);
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    // The shape of the edited picture, width over height; one that is not a positive number is not
    // taken.
    double editingAspectRatio() const { return m_editingAspectRatio; }
    void setEditingAspectRatio(double widthOverHeight);
    ImagePickerControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { m_delegate = delegate; }

    // The library's files as the grid shows them.
    std::vector<PhotoLibrary::Item> const& libraryItems() const { return m_items; }
    // The camera the picker uses while it shows the camera.
    std::shared_ptr<CameraDevice> const& camera() const { return m_camera; }

    // What the screens' buttons do.
    void pickLibraryItem(size_t index);
    void cancel();
    // The camera: a shot is shown with Retake and Use until it is used.
    void takePhoto();
    void retake();
    void useShot();
    bool startRecording();
    void stopRecording();
    ImageRef const& shot() const { return m_shot; }

    // The editing step: the picture being edited and its frame, while the step shows.
    ImageCropView* cropView() const;
    void chooseEditedImage();
    void cancelEditing();
    // Whether a library picture picked is still being decoded.
    bool isPicking() const { return m_picking != 0; }
    // The trim step of a film, while it shows.
    ViewController* trimScreen() const { return m_trimScreen.get(); }
    // Whether a film is being copied or checked (its screen shows), and its Cancel.
    bool isCheckingFilm() const { return m_filmCheck != nullptr; }
    void cancelFilmCheck();

    // However the picker is put away (its Cancel, Escape, a click beside its popover, its owner
    // closing), a film's check or trim step under way ends with it as at its own Cancel: the process
    // reading or cutting the film is ended, the copy and the part cut are removed, and nothing of it
    // is handed over or told afterwards.
    void viewWillDisappear(bool animated) override;

private:
    class LibraryScreen;
    class CameraScreen;
    class EditScreen;
    class FilmCheckScreen;
    struct FilmCheck;

    bool wants(std::string const& type) const;
    bool hasRecording() const;
    void rebuild();
    void finish(ImagePickerInfo const& info);
    void refuse(std::string const& title, std::string const& message);
    ImagePickerInfo pictureInfo(ImageRef image) const;
    // Hands the picture over, or shows it in the editing step first when editing is allowed.
    void pickPicture(ImagePickerInfo info);
    // The same for a film and its trim step; `name` is what the user knows it by. A library film is
    // first copied from `copyFrom` to the info's file.
    void pickFilm(ImagePickerInfo info, std::string const& name, std::string const& copyFrom);
    void filmCopied(std::optional<PhotoLibrary::Error> error, int unwritten);
    void checkFilm();
    void filmChecked(MovieTrimming::Check const& read);
    // Ends the check under way, its screen popped; the drop leaves the screens as they are.
    void endFilmCheck();
    void dropFilmCheck();
    static void releaseFilmCheck(FilmCheck& check);
    void refuseFilm(char const* reason);
    void trimFinished(std::optional<std::string> const& kept);
    void endFilmWork();
    // Ends the library pick whose picture is still being decoded, as its editing step's Cancel does.
    void endPhotoPick();
    // A library picture decoded for the pick numbered `pick`, taken while it is still the one made.
    void libraryPictureDecoded(uint64_t pick, std::string const& path, PhotoLibrary::Decoded const& decoded);

    SourceType m_sourceType { SourceType::PhotoLibrary };
    std::vector<std::string> m_mediaTypes { ImageType };
    bool m_allowsEditing { false };
    double m_editingAspectRatio { 1 };
    ImagePickerControllerDelegate* m_delegate { nullptr };
    std::vector<PhotoLibrary::Item> m_items;
    std::shared_ptr<CameraDevice> m_camera;
    ImageRef m_shot;
    std::string m_recording;
    std::string m_recorded;
    std::shared_ptr<ViewController> m_screen;
    std::shared_ptr<EditScreen> m_editScreen;
    ImagePickerInfo m_editedPick;
    std::shared_ptr<ViewController> m_trimScreen;
    ImagePickerInfo m_trimmedPick;
    // The library film's copy while its trim step shows; the picker's to remove until handed over.
    std::string m_filmCopy;
    // The library pick whose picture is being decoded (0 when none), the picks made, and the spinner
    // over the grid meanwhile.
    uint64_t m_picking { 0 };
    uint64_t m_picks { 0 };
    std::shared_ptr<View> m_pickSpinner;
    std::shared_ptr<FilmCheck> m_filmCheck;
};

}
