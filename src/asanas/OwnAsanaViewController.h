#pragma once

#include "AudioRecorder.h"
#include "PhotoPickerController.h"

#include <ImageController.h>
#include <MovieController.h>
#include <foundation/NotificationCenter.h>
#include <managers/AsanaInfo.h>
#include <programs/PersonalTeacherCellDelegate.h>
#include <programs/SelectController.h>
#include <screens/HXViewController.h>
#include <ui/ActionSheet.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableView.h>
#include <ui/TextView.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;
namespace Foundation {
class Timer;
}

// The form of an own asana, new or edited: the description, the photo, the level and position
// type, an optional film and a recorded voice of the pose's name, and the save step that hands it
// all to the asana manager. Its working files (the recording, the film being previewed) live in a
// folder of its own under tmp/ that goes when the form closes. The tablet subclass adds the names,
// the checks before saving and the close flow; it is the one that is shown.
class OwnAsanaViewController : public HXViewController,
                               public UI::TableViewDataSource,
                               public UI::TableViewDelegate,
                               public UI::TextViewDelegate,
                               public UI::ActionSheetDelegate,
                               public UI::AlertViewDelegate,
                               public AudioRecorderDelegate,
                               public PhotoPickerControllerDelegate,
                               public ImageControllerDelegate,
                               public VideoConrollerDelegate,
                               public PersonalTeacherCellDelegate {
public:
    static constexpr char const* LevelKey = "OwnAsanaLevelKey";
    static constexpr char const* PositionTypeKey = "OwnAsanaPositionTypeKey";
    static constexpr char const* CellIdentifier = "OwnAsanaCellIdentifier";
    // The name of its working folder in the temporary folder, "own-asana-<UUID>".
    static constexpr char const* WorkingFolderWord = "own-asana";
    enum SheetTag : int { PhotoSheetTag = 1, VideoSheetTag = 2 };
    enum AlertTag : int {
        AddedAlertTag = 1,
        UpdatedAlertTag = 3,
        ValidationAlertTag = 5,
        SaveFailedAlertTag = 6,
        RecordingFailedAlertTag = 7,
    };
    enum TableTag : int { NamesTableTag = 0, ParametersTableTag = 1 };

    OwnAsanaViewController();
    ~OwnAsanaViewController() override;
    std::string className() const override { return "OwnAsanaViewController"; }

    // Mode and asana are fixed before the view loads.
    void initWithEditMode(bool editMode, std::shared_ptr<Asana> editedAsana);
    bool editMode() const { return m_editMode; }
    std::shared_ptr<Asana> const& editAsana() const { return m_editAsana; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    virtual double originYForMiddlePart() const { return 103; }
    virtual void layoutForm();

    // The level and position type.
    void createParametersToChoose();
    void saveChosenParameters();
    void showSelectControllerWithOptionIndex(int index);
    SelectOption const& parameterOption() const { return m_parametersToChoose; }
    // The stored choice (0 while nothing is stored).
    int64_t chosenLevel() const { return m_chosenLevel.value_or(0); }
    int64_t chosenPositionType() const { return m_chosenPositionType.value_or(0); }
    std::string parameterValueText() const;

    // The voice panel.
    void startOrStopRecordingButtonTapped();
    void startOrPausePlayingButtonTapped();
    void stopPlayingButtonTapped();
    void timerFireMethod();
    void updateTime();
    void changeImageForRecordButton();
    // Ends a running recording (its file complete) and any playback; the idle timer is back on.
    void finishRecordingAndPlayback();

    // Photo and film.
    void addPhotoButtonTapped();
    virtual void showSelectionPhotoSourceTypeActionSheet();
    virtual void showSelectionVideoSourceTypeActionSheet();
    void showSourceTypeActionSheet(bool camera, bool preview, int tag);
    virtual void showImagePicker(UI::ImagePickerController::SourceType source, bool forVideo);
    void choosePhotoFromLibrary();
    void makePhotoWithCamera();
    void showTakenPicturePreview();
    void showPhotoPreview();
    void showVideoPreview();
    void didTakePicture(UI::ImageRef const& image) override;
    void didRecordVideo(std::string const& file, double length) override;
    void didFinishWithCamera() override { }
    void filmProbeDidChange() override;
    void didTouchInImageController(ImageController& controller) override;
    // The film preview ended: its Close button, Escape, a click beside it, or the film's end.
    void didFinishPlaybackInMovieController(MovieController& controller) override;
    void didDismissWithButtonIndex(UI::ActionSheet& sheet, int index) override;
    // Beside the sheet's: the alerts' own, which takes no answer here.
    using UI::AlertViewDelegate::didDismissWithButtonIndex;

    // Saving: the form's own store step, run on the turn after the dim view shows.
    virtual std::optional<AsanaInfo> preparedAsanaInfoDictionary();
    void addOwnAsanaWithAsanaInfo(AsanaInfo const& info);
    bool isSavePending() const { return m_savePending; }
    virtual void resignFirstRespondersFromTextComponents();

    // Recorder.
    void recordedSoundDidFinishPlaying() override;
    void recordingDidStop(bool complete) override;

    // Tables (the parameter table; the tablet class adds the names table).
    int numberOfRowsInSection(UI::TableView& table, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return false; }
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    bool shouldChangeTextInRange(UI::TextView& view, UI::TextRange range, std::string const& replacement) override;

    // State and views, for the subclass and tests.
    // The photo picked or taken in this form; null while the form shows the asana's stored photo.
    UI::ImageRef const& image() const { return m_image; }
    // Whether the asana has a photo: one picked, or the one it has stored.
    bool hasPhoto() const { return m_image || m_storedPhotoPath; }
    // The film is the working film file (workingVideoPath), never held in memory.
    bool hasVideo() const { return m_hasVideo; }
    // Its length as its probe read it; none while it is being read.
    std::optional<double> videoLength() const { return m_videoLength; }
    // Whether a film is being read: one picked, or in edit mode the asana's own, whose length it
    // needs. The Video row says so, and saving waits for it.
    bool isCheckingFilm() const;
    int duration() const { return m_duration; }
    bool photoChanged() const { return m_photoChanged; }
    AudioRecorder& audioRecorder() const { return *m_audioRecorder; }
    PhotoPickerController& photoPickerController() const { return *m_photoPickerController; }
    std::string const& workingFolder() const { return m_workingFolder; }
    std::string workingVideoPath() const;
    UI::Button& addPhotoButton() const { return *m_addPhotoButton; }
    UI::ImageView& photoPreviewImageView() const { return *m_photoPreviewImageView; }
    UI::TextView& descriptionTextView() const { return *m_descriptionTextView; }
    UI::TableView& infoTableView() const { return *m_infoTableView; }
    UI::Button& startRecordingButton() const { return *m_startRecordingButton; }
    UI::Button& startPlayingButton() const { return *m_startPlayingButton; }
    UI::Button& stopPlayingButton() const { return *m_stopPlayingButton; }
    UI::Label& timerLabel() const { return *m_timerLabel; }
    std::shared_ptr<UI::ActionSheet> const& actionSheet() const { return m_actionSheet; }
    std::shared_ptr<UI::AlertView> const& alert() const { return m_alert; }

protected:
    void showAlert(std::string const& title, std::string const& message, int tag);
    // The buttons of the voice panel as the recorder's state says.
    void updateRecorderButtons();
    void startTimer();
    void stopTimer();
    // Stops the clock, the recording, playback and any film, and removes the working folder.
    void closeWorkingState();
    void setSaveControlsEnabled(bool enabled);
    virtual void didStoreAsana() { }
    void fillFromEditedAsana();
    void readStoredFilmLength();

    std::optional<int64_t> m_chosenLevel;
    std::optional<int64_t> m_chosenPositionType;
    std::shared_ptr<UI::ImagePickerController> m_presentedPicker;
    bool m_savePending { false };

private:
    void buildViews();
    void rememberChoice(std::optional<int64_t>& chosen, int section);

    bool m_editMode { false };
    std::shared_ptr<Asana> m_editAsana;
    std::string m_workingFolder;
    std::unique_ptr<AudioRecorder> m_audioRecorder;
    std::shared_ptr<PhotoPickerController> m_photoPickerController;
    std::shared_ptr<Foundation::Timer> m_timer;
    int m_duration { 0 };
    UI::ImageRef m_image;
    std::optional<std::string> m_storedPhotoPath;
    // Counts the previews asked for, so that a stored photo's preview made on a decode worker is
    // shown only while it is still the one wanted.
    uint64_t m_previewGeneration { 0 };
    bool m_photoChanged { false };
    bool m_hasVideo { false };
    std::optional<double> m_videoLength;
    // The probe of the edited asana's film, for its length.
    std::shared_ptr<void> m_storedFilmProbe;
    SelectOption m_parametersToChoose;
    bool m_filled { false };

    std::shared_ptr<UI::Button> m_addPhotoButton;
    std::shared_ptr<UI::ImageView> m_photoPreviewImageView;
    std::shared_ptr<UI::Label> m_descriptionLabel;
    std::shared_ptr<UI::TextView> m_descriptionTextView;
    std::shared_ptr<UI::TableView> m_infoTableView;
    std::shared_ptr<UI::View> m_recorderLayoutPanel;
    std::shared_ptr<UI::ImageView> m_recorderPanelFrontImageView;
    std::shared_ptr<UI::ImageView> m_recorderAudioPanelImageView;
    std::shared_ptr<UI::Label> m_poseNameRecordingLabel;
    std::shared_ptr<UI::Button> m_startRecordingButton;
    std::shared_ptr<UI::Button> m_startPlayingButton;
    std::shared_ptr<UI::Button> m_stopPlayingButton;
    std::shared_ptr<UI::ImageView> m_timerBackgroundImageView;
    std::shared_ptr<UI::Label> m_timerLabel;
    std::shared_ptr<UI::ActionSheet> m_actionSheet;
    // While the film sheet shows, what makes the photo library's film pictures is started, so the
    // grid's tiles have them without waiting for it to start.
    std::shared_ptr<void> m_filmPicturesReady;
    std::shared_ptr<UI::AlertView> m_alert;
    std::shared_ptr<MovieController> m_moviePlayer;
    Foundation::ObserverToken m_movieFinished;
};
