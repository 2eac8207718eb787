/*
 * Combines in one object the engine that steps a practice through its slots and the screen that
 * shows it. Taps, timer ticks, playback notifications, loading results and dialog answers arrive
 * through separate methods, so whatever must last from one event to the next lives in the fields,
 * chiefly the state, the slot index and the timer data. The program is handed in by a setter after
 * construction and is null until then. The view pointers also start out null, so the reference
 * accessors for buttons and labels can be used only once those views have been created.
 */
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <foundation/Value.h>
#include <loading/BaseLoadingController.h>
#include <screens/HXModalControllerDelegate.h>
#include <ui/ActionSheet.h>
#include <ui/AlertView.h>

#include <MovieController.h>
#include "AsanaInfoController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The header handles these types only through smart pointers, plain pointers and references, so
// their names are enough here. Code that calls into them has to include their full definitions.
class Asana;
class Playlist;
class Pose;
class Program;
class MoviePlayerViewController;

namespace UI {
class Button;
class ImageView;
class Label;
class PopoverController;
}

// The practice screen: plays a program slot by slot (its poses, then the relax pose when it is on)
// with the timer, the pose-name voice, the teacher's voice, the breathing video and the music; pauses,
// resumes, saves itself when the application goes to the background and is restored at the next launch;
// logs each finished practice.
class ProgramController : public BaseLoadingController,
                          public UI::AlertViewDelegate,
                          public UI::ActionSheetDelegate,
                          public VideoConrollerDelegate,
                          public HXModalControllerDelegate {
public:
    // Unscoped, so a state converts to int without a cast; m_state and state() are plain ints that
    // hold these values. Going back from int to State needs an explicit cast.
    enum State { NotStarted = 0, Running = 1, Paused = 2, Finished = 3 };
    // Tells apart alerts that share one dismissal handler, where a button index means little
    // without knowing which alert was answered. The numbers have gaps, so they cannot serve as
    // indexes into a dense table.
    enum AlertTag { DownloadFailedTag = 1, VideoDownloadFailedTag = 2, FinishTag = 3, BackTag = 5, CancelledTag = 7,
        EditReadonlyTag = 9, PrecautionTag = 10 };

    // Screens are shared: the download manager and the navigation stack hold them.
    static std::shared_ptr<ProgramController> create();
    ~ProgramController() override;
    std::string className() const override { return "ProgramController"; }

    // Replaces only the pointer. The pose list, slot index, state and timer keep their previous
    // values, and the data program below is independent: setting one leaves the other unchanged.
    void setProgram(std::shared_ptr<Program> program) { m_program = std::move(program); }
    std::shared_ptr<Program> const& program() const { return m_program; }
    void setDataProgram(std::shared_ptr<Program> program) { m_dataProgram = std::move(program); }
    std::shared_ptr<Program> const& dataProgram() const { return m_dataProgram; }

    // Engine.
    void reset();
    int posesCount();
    std::shared_ptr<Asana> asanaForPoseAtIndex(int index);
    void updatePose();
    void updateTime();
    void start();
    void pause();
    void startPose();
    void startPoseDirectly();
    void startTimer();
    void stopTimer();
    // Takes no arguments, so what one tick must know about earlier ones has to come from fields
    // such as m_remainSeconds, m_timerStart and m_ticks.
    void timerFireMethod();
    void nextPose();
    void poseReady();
    void debugNextButtonTouched();
    void debugPreviousButtonTouched();
    void validateNextAndPreviousButtons();
    void showBreathingVideoWithPath(std::string const& path);
    void removeBreathingVideoPlayerIfNeeded();
    // The embedded breathing player reports through a notification, while a video shown in a
    // MovieController reports its end through the delegate method below. A change to end-of-video
    // handling may therefore concern two separate paths.
    void moviePlayerPlayBackStateDidChange(Foundation::Notification const& notification);
    void showUsualVideoAtStartWithPath(std::string const& path);
    void presentVideoControllerWithFilePath(std::string const& path);
    void didFinishPlaybackInMovieController(MovieController& controller) override;
    void sanskritVoiceDidFinishPlaying();
    void updateVolume();
    bool breathingExists();
    void showFinishDialogWithPossibleCancel(bool possibleCancel);
    void finish();
    int getCurrentDayState();
    std::string getFinalText();

    // Fixed on, as is the asana voice below, so a branch taken when either is off cannot run. The
    // two voice checks after them are computed elsewhere and can differ.
    bool videoEnabled() const { return true; }
    bool asanaVoiceEnabled() const { return true; }
    bool poseVoiceEnabled() const;
    bool sanscritVoiceEnabled() const;

    // Screen.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Every orientation is accepted, so both the portrait and the landscape layout can be needed
    // during a single practice.
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void layoutPortrait() override;
    void layoutLandscape() override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UI::InterfaceOrientation from) override;
    void layoutStartAndFinishButtonForOrientation(UI::InterfaceOrientation orientation);
    void updateStartButtonTitle();
    void calculateFrameForSanksritNameLabel();
    void calculateFrameForNameLabel();
    void startButtonTapped();
    void finishButtonTapped();
    void muteButtonTapped();
    void infoButtonTapped();
    void videoButtonTapped();
    void musicButtonTapped();
    void startVideo();
    void backNavigationButtonTapped() override;
    // The empty body adds no reaction to the start of a load and also replaces whatever the base
    // class would do at that moment.
    void loadingStarted() override { }
    void loadingFinished() override;
    void willDismissModalController(UI::ViewController& controller) override;
    // Shares its name with the action sheet version further down; the type of the first argument
    // selects between them. Both are declared in this class, so neither hides the other.
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;
    void musicControllerDidSelectPlaylist(std::shared_ptr<Playlist> const& playlist);
    std::shared_ptr<UI::PopoverController> const& activePopoverController() const { return m_activePopoverController; }
    // Accepts a popover built elsewhere, which is how one without an anchor button can come in,
    // since presentPopover requires a button reference.
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> popover);

    // Content loading and restore.
    void downloadContent(std::vector<std::shared_ptr<DownloadItem>> const& items, bool inForeground);
    void downloadProgramContent();
    // The error is optional, so a failure can arrive without details and the value must be tested
    // before it is read. Cancellation has its own method and does not come through here as an
    // error.
    void poseDownloadFailed(std::optional<Net::Error> const& error);
    void poseDownloadCanceled();
    void showPrecautionAlert();
    void showBreathingPrecautionAlert();
    // Returns nothing, so a caller cannot learn from the call whether the practice was stored.
    void saveState();
    // Sets the screen to the saved practice; false, with the saved record cleared, when the record
    // names no program of the library or no slot of it (there is nothing to reopen then).
    bool restoreState();

    // Editing and sharing.
    void addRightNavigationButtonIfNeeded();
    void rightNavigationButtonTapped() override;
    void doneButtonTouchedInEditProgramController();
    bool twitterSharingAvailable();
    bool facebookSharingAvailable();
    void showSocialActionSheet();
    // Declaring this overload hides every inherited method of the same name when lookup starts
    // from this class. The using-declaration below makes the alert version visible again; without
    // it, a call passing an AlertView would not find it.
    void clickedButtonAtIndex(UI::ActionSheet& sheet, int buttonIndex) override;
    // Beside the sheet's: the alerts' own, whose answer is taken once they have gone.
    using UI::AlertViewDelegate::clickedButtonAtIndex;
    void didDismissWithButtonIndex(UI::ActionSheet& sheet, int buttonIndex) override;
    void shareViaFacebook();
    void shareViaTwitter();
    void shouldDismissFacebookController();
    void shouldDismissTwitterController();

    // State as the tests and the shell see it.
    int state() const { return m_state; }
    int currentPoseIndex() const { return m_currentPoseIndex; }
    int remainSeconds() const { return m_remainSeconds; }
    int duration() const { return m_duration; }
    // Empty until a start time has been set, so callers can tell a practice with no start time
    // from one with any real date.
    std::optional<Foundation::Date> programStartTime() const { return m_programStartTime; }
    // A reference to the live vector, not a snapshot: replacing or resizing the list invalidates
    // iterators a caller still holds. Copy the vector if the screen may change it during a loop.
    std::vector<std::shared_ptr<Pose>> const& poses() const { return m_poses; }
    std::shared_ptr<Asana> const& currentAsana() const { return m_currentAsana; }
    std::shared_ptr<Asana> const& nextAsana() const { return m_nextAsana; }
    // Borrowed pointer, null when there is no timer. The screen keeps ownership, so a stored copy
    // can dangle once the timer is replaced or released. The same holds for the breathing player
    // below.
    Foundation::Timer* timer() const { return m_timer.get(); }
    MoviePlayerViewController* breathingPoseMoviePlayer() const { return m_breathingPoseMoviePlayer.get(); }
    int breathingPoseCurrentPlaybackCount() const { return m_breathingPoseCurrentPlaybackCount; }
    bool isVideoPresented() const { return m_isVideoPresented; }

    // These accessors dereference their pointers without a check, so calling one before its view
    // exists is undefined behaviour. The reference does not keep the view alive.
    UI::Button& startButton() const { return *m_startButton; }
    UI::Button& finishButton() const { return *m_finishButton; }
    UI::Button& muteButton() const { return *m_muteButton; }
    UI::Button& videoButton() const { return *m_videoButton; }
    UI::Button& infoButton() const { return *m_infoButton; }
    UI::Button& musicButton() const { return *m_musicButton; }
    UI::Button& debugNextButton() const { return *m_debugNextButton; }
    UI::Button& debugPreviousButton() const { return *m_debugPreviousButton; }
    UI::Label& timeLabel() const { return *m_timeLabel; }
    UI::Label& currentPoseIndexLabel() const { return *m_currentPoseIndexLabel; }
    UI::Label& poseCountLabel() const { return *m_poseCountLabel; }
    UI::Label& sanskritNameLabel() const { return *m_sanskritNameLabel; }
    UI::Label& nameLabel() const { return *m_nameLabel; }
    UI::ImageView& poseImageView() const { return *m_poseImageView; }

    // User-defaults keys of the saved practice.
    static constexpr char const* MyProgramIndexKey = "MyProgramIndex";
    // The text is what identifies a stored value. Changing a key, even only in letter case, leaves
    // values saved under the old text unread.
    static constexpr char const* PosePositionKey = "PosePosition";
    static constexpr char const* ApplicationHasDataForRestoreKey = "ApplicationHasDataForRestore";
    static constexpr char const* ShowPrecautionKey = "showPrecaution";

protected:
    // Protected so that outside code has to go through create() and obtains an instance already
    // under shared ownership.
    ProgramController();

private:
    static std::shared_ptr<UI::Button> buttonWithNormalImage(std::string const& normal, std::string const& highlighted,
        std::string const& selected);
    std::shared_ptr<UI::Button> makeWideButton(std::string const& title);
    bool isRelaxSlot();
    bool relaxTrackPlays();
    // Returns its own shared pointer, so the pose stays alive for the caller even if the list is
    // replaced meanwhile.
    std::shared_ptr<Pose> currentPose() const;
    bool posePortrait() const;
    void popScreen();
    // The pause happens after this call returns, and by then the player may have been removed and
    // its pointer be null.
    void pauseBreathingPlayerLater();
    void clearRestoreRecord();
    void presentPopover(std::shared_ptr<UI::ViewController> const& content, UI::Button& from);
    // A callback holding this weak pointer does not prolong the screen's life; it must lock it and
    // stop if the result is null.
    std::weak_ptr<ProgramController> weakSelf();

    std::shared_ptr<Program> m_program;
    std::shared_ptr<Program> m_dataProgram;
    // The list belongs to the screen but the poses are shared: an edit to a Pose object made
    // elsewhere shows here, while adding or removing poses in another container does not.
    std::vector<std::shared_ptr<Pose>> m_poses;
    int m_currentPoseIndex { 0 };
    std::shared_ptr<Asana> m_currentAsana;
    std::shared_ptr<Asana> m_nextAsana;
    int m_state { NotStarted };
    // The last pose has ended (the closing dialog is up, or the practice is finished).
    bool m_practiceEnded { false };
    int m_remainSeconds { 0 };
    int m_duration { 0 };
    std::optional<Foundation::Date> m_programStartTime;
    bool m_programStartShared { false };
    std::shared_ptr<Foundation::Timer> m_timer;
    double m_timerStart { 0 };
    int64_t m_ticks { 0 };
    std::optional<double> m_beat;
    // No value differs from an empty string: the first means no text has been stored, the second
    // that the stored text is empty.
    std::optional<std::string> m_finalText;
    std::shared_ptr<MoviePlayerViewController> m_breathingPoseMoviePlayer;
    // Separate from the player pointer, so releasing or replacing the player does not by itself
    // return the count to zero.
    int m_breathingPoseCurrentPlaybackCount { 0 };
    bool m_isNeededToOverwriteDefaultMoviePause { false };
    bool m_isVideoPresented { false };
    bool m_isUsualVideoWasBeingShownAtStart { false };
    bool m_hasAppeared { false };

    std::shared_ptr<UI::Button> m_infoButton;
    std::shared_ptr<UI::Button> m_muteButton;
    std::shared_ptr<UI::Button> m_videoButton;
    std::shared_ptr<UI::Button> m_musicButton;
    std::shared_ptr<UI::Button> m_startButton;
    std::shared_ptr<UI::Button> m_finishButton;
    std::shared_ptr<UI::Label> m_timeLabel;
    std::shared_ptr<UI::Label> m_currentPoseIndexLabel;
    std::shared_ptr<UI::Label> m_poseCountLabel;
    std::shared_ptr<UI::Label> m_sanskritNameLabel;
    std::shared_ptr<UI::Label> m_nameLabel;
    std::shared_ptr<UI::Button> m_debugNextButton;
    std::shared_ptr<UI::Button> m_debugPreviousButton;
    std::shared_ptr<UI::ImageView> m_poseImageView;
    // The coming poses' photos being decoded ahead (UI::ImageView::prepareImageFromFile).
    std::vector<std::shared_ptr<void>> m_photosAhead;
    std::shared_ptr<UI::PopoverController> m_activePopoverController;
    // The button the popover was opened from (information, music); a post form handed in has none.
    UI::Button* m_activePopoverAnchor { nullptr };
    std::shared_ptr<UI::ActionSheet> m_socialSheet;
    bool m_socialFacebookShown { false };
    bool m_socialTwitterShown { false };

    std::vector<Foundation::ObserverToken> m_observers;
    // Kept apart from the list above, so this one subscription can be replaced or dropped without
    // disturbing the others.
    Foundation::ObserverToken m_movieFinished;
    // Identity for the deferred steps, so leaving the screen withdraws them.
    char m_performTarget { 0 };
    std::shared_ptr<int> m_lifetime { std::make_shared<int>(0) };
};
