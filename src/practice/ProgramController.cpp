/*
 * Runs a practice: it shows one pose after another, counts each down by seconds and plays the
 * voices, music and movies that belong to it. A slot goes from nextPose through a fetch of missing
 * files to poseReady and updatePose, then by way of the spoken name and an optional video to
 * startPoseDirectly, whose timer leads back to nextPose. m_state decides which of these steps may
 * go on, and m_currentPoseIndex names the slot, with the relax slot after the last pose. Late
 * callbacks hold the screen weakly. The progress can be saved and restored by program and slot.
 */
#include "ProgramController.h"

#include <foundation/Settings.h>

#include "PracticeServices.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <download/DownloadManager.h>
#include <loading/ContentFailureAlert.h>
#include <helpers/ApplicationNotifications.h>
#include <MoviePlayerViewController.h>
#include <OptionsManager.h>
#include <Options.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramsManager.h>
#include <RelaxTrack.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <helpers/DateUtility.h>
#include <media/MoviePlayer.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using Foundation::Strings;
using UI::View;

namespace {

// Stands for the asana of the relax slot, which has no entry in the program's list of poses.
constexpr char const* RelaxAsanaIdentifier = "110";

std::string localized(char const* key) { return Strings::localized(key); }

UI::Color pink() { return UI::Color::rgb255(213, 46, 125); }
UI::Color orange() { return UI::Color::rgb255(246, 149, 26); }

std::shared_ptr<UI::Label> makeLabel(UI::Font font, UI::Color color)
{
    auto label = std::make_shared<UI::Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(UI::TextAlignment::Center);
    label->setBackgroundColor(UI::Color::clear());
    label->setShadow(UI::Color::black(), { 0, -1 });
    return label;
}

// A missing path counts as a missing file, so callers may dereference the path once this is true.
bool fileExists(std::optional<std::string> const& path) { return path && Foundation::FileSystem::exists(*path); }

// Where the pose photo stands in each orientation; the photo is decoded for the larger of the two,
// so that a turn shows it as sharp without decoding it again.
UI::Rect const PortraitPhotoFrame { 130, 90, 530, 700 };
UI::Rect const LandscapePhotoFrame { 60, 60, 440, 580 };

// How many of the coming poses have their photos decoded ahead: Next shows the next at once, and
// quick taps find the one after begun.
constexpr int PhotosAhead = 2;

// Takes the larger width and the larger height separately; with the frames above this gives 530 x
// 700. The photo on show and those prepared ahead must ask for the same size.
UI::Size shownPhotoSize()
{
    return { std::max(PortraitPhotoFrame.width(), LandscapePhotoFrame.width()), std::max(PortraitPhotoFrame.height(), LandscapePhotoFrame.height()) };
}

// Next and Previous: the arrow over its caption, both inside the button's 74 x 56 points, so that
// neither reaches past the screen's edge or onto Start and Finish. The caption shrinks for longer
// words of other languages.
class ArrowButton final : public UI::Button {
public:
    ArrowButton()
        : UI::Button(UI::Button::Type::Custom, UI::Rect { 0, 0, 74, 56 })
    {
        titleLabel().setFont(UI::Font::boldSystemFont(12));
        titleLabel().setAdjustsFontSizeToFitWidth(true);
        titleLabel().setMinimumFontSize(9);
        titleLabel().setTextAlignment(UI::TextAlignment::Center);
    }

    // The base class lays out first, since the frames set here replace its own. The caption takes
    // its line height at the bottom and the arrow is centered in what is left. With 56 points, a
    // caption of 15 and an arrow of 30, the arrow's top is floor((56 - 15 - 30) / 2) = 5. Without
    // a picture the image frame is empty.
    void layoutSubviews() override
    {
        UI::Button::layoutSubviews();
        UI::Rect b = bounds();
        double caption = std::ceil(titleLabel().font().lineHeight());
        UI::Size image = imageView().image() ? imageView().image()->size() : UI::Size {};
        image.width = std::min(image.width, b.width());
        image.height = std::min(image.height, std::max(0.0, b.height() - caption));
        double top = std::floor((b.height() - caption - image.height) / 2);
        imageView().setFrame({ std::floor((b.width() - image.width) / 2), top, image.width, image.height });
        titleLabel().setFrame({ 0, b.height() - caption, b.width(), caption });
        titleLabel().setAlpha(isEnabled() ? 1 : 0.5);
    }
};

}

// Puts the controller under a shared_ptr from the start, which weakSelf relies on.
std::shared_ptr<ProgramController> ProgramController::create()
{
    return std::shared_ptr<ProgramController>(new ProgramController());
}

// An empty name means no picture for that state, and the frame follows the normal picture's size.
std::shared_ptr<UI::Button> ProgramController::buttonWithNormalImage(std::string const& normal, std::string const& highlighted,
    std::string const& selected)
{
    auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto image = normal.empty() ? nullptr : UI::Image::imageNamed(normal);
    // A missing picture still leaves a button that can be seen and tapped.
    button->setFrame({ 0, 0, image ? image->size().width : 60, image ? image->size().height : 60 });
    button->setBackgroundImage(image, UI::Control::Normal);
    if (!highlighted.empty())
        button->setBackgroundImage(UI::Image::imageNamed(highlighted), UI::Control::Highlighted);
    if (!selected.empty())
        button->setBackgroundImage(UI::Image::imageNamed(selected), UI::Control::Selected);
    return button;
}

std::shared_ptr<UI::Button> ProgramController::makeWideButton(std::string const& title)
{
    auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto image = UI::Image::imageNamed("myprograms_program_button.png");
    if (image)
        image = image->stretchableImage(18, 0);
    // Without the picture the button is still 44 points high and keeps its title.
    button->setFrame({ 0, 0, 120, image ? image->size().height : 44 });
    button->setBackgroundImage(image, UI::Control::Normal);
    button->setTitle(title);
    button->setTitleColor(UI::Color::white());
    button->setTitleShadowColor(UI::Color::white(0.5));
    button->titleLabel().setShadow(UI::Color::white(0.5), { 0, -1 });
    button->titleLabel().setFont(UI::Font::boldSystemFont(16));
    return button;
}

// Builds the controls before any view exists; viewDidLoad adds them to the screen and the two
// layout methods place them. weakSelf cannot work here, as no shared_ptr owns the object yet, so
// the button actions watch m_lifetime instead.
ProgramController::ProgramController()
{
    m_infoButton = buttonWithNormalImage("myprograms_program_info_normal.png", {}, {});
    m_muteButton = buttonWithNormalImage("myprograms_program_mute_normal.png", {}, "myprograms_program_mute_selected.png");
    m_videoButton = buttonWithNormalImage("myprograms_program_video_normal.png", {}, {});
    m_musicButton = buttonWithNormalImage("myprograms_program_music_normal.png", {}, {});
    m_startButton = makeWideButton(localized("StartButtonTitle"));
    m_finishButton = makeWideButton(localized("FinishButtonTitle"));
    m_timeLabel = makeLabel(UI::Font::boldSystemFont(46), pink());
    // The installed bold face runs wider than the tablet's; the time must never be cut short.
    m_timeLabel->setAdjustsFontSizeToFitWidth(true);
    m_currentPoseIndexLabel = makeLabel(UI::Font::boldSystemFont(30), orange());
    m_poseCountLabel = makeLabel(UI::Font::boldSystemFont(19), pink());
    m_sanskritNameLabel = makeLabel(UI::Font::boldSystemFont(28), orange());
    m_sanskritNameLabel->setNumberOfLines(0);
    // An own asana's name may be longer than the lines the screen gives it: it shrinks into them.
    m_sanskritNameLabel->setAdjustsFontSizeToFitWidth(true);
    m_sanskritNameLabel->setMinimumFontSize(16);
    m_nameLabel = makeLabel(UI::Font::systemFont(18), pink());
    m_nameLabel->setNumberOfLines(2);
    m_nameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_nameLabel->setAdjustsFontSizeToFitWidth(true);
    m_nameLabel->setMinimumFontSize(12);

    // The button is at least its initial 74 points wide: a caption of 50 points asks for 58 and
    // leaves it at 74, one of 80.3 points asks for 81 + 8 = 89 and widens it. The layouts read
    // this width to keep the arrows on the screen.
    auto arrow = [](char const* image, char const* highlighted, char const* title) {
        std::shared_ptr<UI::Button> button = std::make_shared<ArrowButton>();
        button->setImage(UI::Image::imageNamed(image), UI::Control::Normal);
        button->setImage(UI::Image::imageNamed(highlighted), UI::Control::Highlighted);
        button->setTitle(localized(title));
        // The caption is wider than the arrow in some languages ("Предыдущая"): the button takes its
        // width at the caption's own size rather than shrinking it.
        double caption = std::ceil(button->titleLabel().font().sizeOfText(button->currentTitle()).width) + 8;
        button->setFrame({ 0, 0, std::max(button->frame().width(), caption), button->frame().height() });
        return button;
    };
    m_debugNextButton = arrow("myprograms_program_arrow_right.png", "myprograms_program_arrow_right_highlighted.png", "NextButtonTitle");
    m_debugPreviousButton = arrow("myprograms_program_arrow_left.png", "myprograms_program_arrow_left_highlighted.png", "PreviousButtonTitle");
    // The practice begins at slot 0, which has nothing before it.
    m_debugPreviousButton->setEnabled(false);
    // The picture buttons are known by what they do to anyone who cannot see their pictures.
    m_infoButton->setAccessibilityLabel(localized("PoseInfoButtonName"));
    m_muteButton->setAccessibilityLabel(localized("MuteButtonName"));
    m_videoButton->setAccessibilityLabel(localized("VideoButtonName"));
    m_musicButton->setAccessibilityLabel(localized("MusicControllerTitle"));
    m_poseImageView = std::make_shared<UI::ImageView>();
    m_poseImageView->setContentMode(View::ContentMode::ScaleAspectFit);
    m_poseImageView->setClipsToBounds(true);

    setPortraitBackgroundImageName("myprograms_program_background_portrait.jpg");
    setLandscapeBackgroundImageName("myprograms_program_background_landscape.jpg");

    // The controls hold the screen weakly: a tap after it is gone does nothing.
    auto on = [this](UI::Button& button, void (ProgramController::*method)()) {
        button.addTarget(UI::Control::TouchUpInside, [weak = std::weak_ptr<int>(m_lifetime), this, method](UI::Control&) {
            if (!weak.expired())
                (this->*method)();
        });
    };
    on(*m_startButton, &ProgramController::startButtonTapped);
    on(*m_finishButton, &ProgramController::finishButtonTapped);
    on(*m_muteButton, &ProgramController::muteButtonTapped);
    on(*m_infoButton, &ProgramController::infoButtonTapped);
    on(*m_videoButton, &ProgramController::videoButtonTapped);
    on(*m_musicButton, &ProgramController::musicButtonTapped);
    on(*m_debugNextButton, &ProgramController::debugNextButtonTouched);
    on(*m_debugPreviousButton, &ProgramController::debugPreviousButtonTouched);
}

ProgramController::~ProgramController()
{
    // Alerts and the sheet outlive the screen in the application's list; they must not call back.
    auto& application = UI::Application::shared();
    for (auto const* alerts : { &application.visibleAlerts(), &application.waitingAlerts() }) {
        for (auto const& alert : *alerts) {
            if (alert->delegate() == this)
                alert->setDelegate(nullptr);
        }
    }
    // The sheet may still be on the screen, so it is cut off from this object just like the
    // alerts.
    if (m_socialSheet)
        m_socialSheet->setDelegate(nullptr);
    if (m_activePopoverController)
        m_activePopoverController->dismissPopoverAnimated(false);
    m_observers.clear();
    // Delayed calls are queued under the address of m_performTarget, which lets them all be
    // dropped here with one call.
    Foundation::RunLoop::main().cancelPerforms(&m_performTarget);
    if (m_timer)
        m_timer->invalidate();
    // The player is shared by the whole application and would go on sounding after this screen is
    // gone.
    auto& player = ZelvoMediaPlayer::player();
    player.stopMusic();
    player.stopSanskritVoice();
    player.stopProgramVoice();
    player.stopAsanaVoice();
    if (m_breathingPoseMoviePlayer) {
        m_breathingPoseMoviePlayer->moviePlayer().stop();
        m_breathingPoseMoviePlayer->moviePlayer().view()->removeFromSuperview();
    }
}

// Fails in the constructor, where no shared_ptr owns the screen yet. Callbacks lock the result and
// do nothing when that gives null.
std::weak_ptr<ProgramController> ProgramController::weakSelf()
{
    return std::static_pointer_cast<ProgramController>(shared_from_this());
}

// ---------------------------------------------------------------------------------------------
// Engine

bool ProgramController::poseVoiceEnabled() const { return m_program && m_program->isReadonly().value_or(false); }

// The value 2 stands for no spoken name: updatePose prepares no name voice then, and start and
// poseReady go on without one.
bool ProgramController::sanscritVoiceEnabled() const { return OptionsManager::manager().asanaNameLanguage() != 2; }

// Goes back to the first slot, not started, and reads the poses again from m_dataProgram.
// m_program gives the title, the music and the entry in the statistics, while m_dataProgram gives
// the poses; the two differ for a read-only program (see restoreState). Without a data program the
// list of poses is empty.
void ProgramController::reset()
{
    if (m_program)
        setTitle(m_program->name().value_or(""));
    m_state = NotStarted;
    m_practiceEnded = false;
    m_currentPoseIndex = 0;
    m_breathingPoseCurrentPlaybackCount = 0;
    m_poses = m_dataProgram ? ProgramsManager::manager().sortedPosesForProgram(m_dataProgram) : std::vector<std::shared_ptr<Pose>> {};
    updatePose();
}

// The relax slot counts as one more pose while its option is on, so a program without poses still
// has one slot then. The option is asked on each call, so the result must not be kept across a
// change of it.
int ProgramController::posesCount()
{
    int count = int(m_poses.size());
    return OptionsManager::manager().relaxPoseIsEnabled() ? count + 1 : count;
}

// With five poses and the relax option on, indexes 0 to 4 give the poses' asanas, 5 gives the
// relax asana and 6 gives null. updatePose relies on the null when it looks past the end.
std::shared_ptr<Asana> ProgramController::asanaForPoseAtIndex(int index)
{
    if (index < 0 || index >= posesCount())
        return nullptr;
    if (index >= int(m_poses.size()))
        return AsanasManager::manager().asanaWithIdentifier(std::string(RelaxAsanaIdentifier));
    return AsanasManager::manager().asanaWithIdentifier(m_poses[size_t(index)]->asanaIdentifier());
}

bool ProgramController::isRelaxSlot()
{
    return OptionsManager::manager().relaxPoseIsEnabled() && m_currentPoseIndex == posesCount() - 1;
}

// While this is true the relax track takes the place of the music, and the mute button does not
// silence it.
bool ProgramController::relaxTrackPlays() { return isRelaxSlot() && OptionsManager::manager().relaxTrackIsAvailable(); }

// Null in the relax slot, which has an asana but no pose.
std::shared_ptr<Pose> ProgramController::currentPose() const
{
    if (m_currentPoseIndex < 0 || m_currentPoseIndex >= int(m_poses.size()))
        return nullptr;
    return m_poses[size_t(m_currentPoseIndex)];
}

// Brings the current slot onto the screen and prepares its voices and movie, but does not start
// the countdown. The remaining seconds are set to the slot's full time, so a call in the middle of
// a slot gives it all its time again. The relax slot and a program without slots return early,
// after their own set-up.
void ProgramController::updatePose()
{
    auto& options = OptionsManager::manager();
    auto& player = ZelvoMediaPlayer::player();
    m_currentAsana = asanaForPoseAtIndex(m_currentPoseIndex);
    m_nextAsana = asanaForPoseAtIndex(m_currentPoseIndex + 1);

    // Decoded on a worker (a photo at the pixel cap takes a good part of a second even made small),
    // and not again when the pose is brought up after each of its downloads.
    auto photo = m_currentAsana ? m_currentAsana->photoPath() : std::nullopt;
    m_poseImageView->setImageFromFile(photo, shownPhotoSize());
    // The next poses' photos are decoded on the cores while this one shows, so that Next shows its
    // photo at once; those of poses no longer coming are dropped (the new tokens are taken first,
    // so a photo still coming keeps its decode).
    std::vector<std::shared_ptr<void>> ahead;
    for (int next = 1; next <= PhotosAhead; ++next) {
        auto asana = asanaForPoseAtIndex(m_currentPoseIndex + next);
        if (asana)
            ahead.push_back(UI::ImageView::prepareImageFromFile(asana->photoPath(), shownPhotoSize()));
    }
    m_photosAhead = std::move(ahead);
    m_poseImageView->setAlpha(1);
    m_sanskritNameLabel->setText(m_currentAsana ? m_currentAsana->localizedSanskritName() : std::string());
    m_nameLabel->setText(m_currentAsana ? m_currentAsana->localizedName() : std::string());
    // The order matters: the name is placed below the Sanskrit name, so that one must have its
    // height first.
    calculateFrameForSanksritNameLabel();
    calculateFrameForNameLabel();
    int count = posesCount();
    m_currentPoseIndexLabel->setText(count > 0 ? std::to_string(m_currentPoseIndex + 1) : std::string());
    m_poseCountLabel->setText(std::to_string(count));

    int voicing = options.asanaNameLanguage();
    if (voicing != 2) {
        std::optional<std::string> path;
        // An own asana takes the English voice path even when Sanskrit is chosen.
        if (m_currentAsana)
            path = (voicing == 1 && !m_currentAsana->isOwnAsana()) ? m_currentAsana->sanskritVoicePath() : m_currentAsana->englishVoicePath();
        player.setupSanskritVoicePlayerWithFilePath(path);
    }

    // Reached only without poses and with the relax option off. The players are emptied so that
    // nothing of an earlier pose can sound.
    if (count == 0) {
        m_remainSeconds = 0;
        removeBreathingVideoPlayerIfNeeded();
        player.stopProgramVoice();
        player.setupProgramVoicePlayerWithFilePath(std::nullopt, false);
        updateTime();
        return;
    }

    if (isRelaxSlot()) {
        m_remainSeconds = int(options.profile()->relaxPoseDuration().value_or(0));
        m_poseImageView->setHidden(false);
        removeBreathingVideoPlayerIfNeeded();
        if (options.relaxTrackIsAvailable()) {
            // The relax track replaces the music; start() leaves the music silent in this slot for
            // the same reason.
            player.stopMusic();
            auto track = options.relaxTrackWithIdentifier(options.profile()->relaxTrackIdentifier().value_or(""));
            player.setupProgramVoicePlayerWithFilePath(track ? track->filePath() : std::nullopt, true);
        } else {
            player.stopProgramVoice();
            player.setupProgramVoicePlayerWithFilePath(std::nullopt, false);
        }
        updateTime();
        return;
    }

    auto pose = currentPose();
    m_remainSeconds = int(pose->duration().value_or(0));
    m_videoButton->setHidden(!(m_currentAsana && m_currentAsana->video()));
    m_muteButton->setHidden(m_currentAsana && m_currentAsana->isOwnAsana());

    if (pose->breathCount().value_or(0) >= 1 && m_currentAsana && m_currentAsana->breathingVideo()) {
        // The movie of an earlier call goes first, since updatePose may run several times for one
        // pose.
        removeBreathingVideoPlayerIfNeeded();
        m_videoButton->setHidden(true);
        if (auto path = m_currentAsana->breathingVideoPath())
            showBreathingVideoWithPath(*path);
        if (m_breathingPoseMoviePlayer) {
            auto const& view = m_breathingPoseMoviePlayer->moviePlayer().view();
            view->setFrame(m_poseImageView->frame());
            // Until the screen has appeared the movie stays hidden; viewDidAppear sets its frame
            // again and shows it.
            view->setHidden(!m_hasAppeared);
            this->view()->addSubview(view);
            m_poseImageView->setHidden(true);
        } else {
            m_poseImageView->setHidden(false);
        }
    } else {
        m_poseImageView->setHidden(false);
        removeBreathingVideoPlayerIfNeeded();
    }

    // A read-only program has a recording for each pose. For other programs the asana's recording
    // is taken, but only if it fits into the slot, and an own asana has none.
    std::optional<std::string> voice;
    if (m_dataProgram && m_dataProgram->isReadonly().value_or(false)) {
        voice = pose->voicePath();
    } else if (m_currentAsana && !m_currentAsana->isOwnAsana()) {
        auto asanaVoice = m_currentAsana->voicePath();
        // The slot stays at 00:00 for one second before it ends, so a 30-second pose has room for
        // a recording just under 31 seconds. A longer one is left out altogether instead of being
        // cut off.
        if (asanaVoice && ZelvoMediaPlayer::durationOfTrackWithFilePath(*asanaVoice) < m_remainSeconds + 1)
            voice = asanaVoice;
    }
    if (voice) {
        player.setupProgramVoicePlayerWithFilePath(voice, false);
    } else {
        player.stopProgramVoice();
        player.setupProgramVoicePlayerWithFilePath(std::nullopt, false);
    }
    updateTime();
}

// 75 seconds show as 01:15. Minutes are not turned into hours, so an hour shows as 60:00.
void ProgramController::updateTime()
{
    char text[16];
    std::snprintf(text, sizeof text, "%.2d:%.2d", m_remainSeconds / 60, m_remainSeconds % 60);
    m_timeLabel->setText(text);
}

// Starts a fresh slot or goes on with a paused one. A fresh slot speaks the pose's name first and
// may show its video; a paused one goes straight back to its countdown.
void ProgramController::start()
{
    // A program without any slot has nothing to start.
    if (posesCount() == 0)
        return;
    // The slot counts from the moment the practice was started (or went on), not from when the
    // music and the timeline post set up here are done with.
    double started = Foundation::RunLoop::main().now();
    m_finalText.reset();
    auto& player = ZelvoMediaPlayer::player();
    // The flag stays set, so pausing, resuming or starting another slot does not post the start
    // again.
    if (!m_programStartShared) {
        m_programStartShared = true;
        PracticeServices::shared().postToTimelineProgramStart(m_program);
    }
    if (m_state == NotStarted)
        player.setupMusicPlayerWithPlaylist(m_program ? m_program->playlist() : nullptr, false);
    // In the last slot with a relax track the music must stay silent, as the track is the sound of
    // that slot.
    if (!(m_currentPoseIndex >= posesCount() - 1 && relaxTrackPlays()))
        player.playMusic();
    // startTimer takes this moment as the slot's start if the slot begins within this call. When a
    // name or a video comes first, the reset below has cleared it and the slot counts from the end
    // of that.
    m_beat = started;
    if (m_state == Paused) {
        m_state = Running;
        startPoseDirectly();
    } else {
        m_state = Running;
        if (sanscritVoiceEnabled()) {
            player.playSanskritVoice();
            // Without a voice to wait for (no file, no asana) the slot starts at once.
            auto* voice = player.sanskritVoicePlayer();
            if (!voice || !voice->isPlaying())
                startPose();
        } else {
            startPose();
        }
    }
    m_beat.reset();
    updateStartButtonTitle();
    layoutStartAndFinishButtonForOrientation(UI::Application::shared().statusBarOrientation());
}

// Does nothing unless the practice is running, so other methods call it freely before they open
// something. Only whole seconds are kept: a pause 0.7 seconds after a tick leaves that second
// uncounted, and the resumed slot begins it again.
void ProgramController::pause()
{
    if (m_state != Running)
        return;
    m_state = Paused;
    stopTimer();
    // The count of breaths goes by the movie's pauses, so it must be off before the movie is
    // paused from here.
    m_isNeededToOverwriteDefaultMoviePause = false;
    pauseBreathingPlayerLater();
    auto& player = ZelvoMediaPlayer::player();
    player.pauseProgramVoice();
    player.pauseSanskritVoice();
    player.pauseMusic();
    updateStartButtonTitle();
}

// The pause happens on a later turn of the run loop, and by then the movie may have been removed
// or the screen may be gone; both are tested again.
void ProgramController::pauseBreathingPlayerLater()
{
    Foundation::RunLoop::main().performLater([weak = weakSelf()] {
        if (auto self = weak.lock(); self && self->m_breathingPoseMoviePlayer)
            self->m_breathingPoseMoviePlayer->moviePlayer().pause();
    }, &m_performTarget);
}

// Shows the asana's video before the countdown when the option is on, the asana has no breaths to
// count and the file is there. In all other cases the countdown starts at once.
void ProgramController::startPose()
{
    if (m_currentAsana && m_currentAsana->breathCount().value_or(0) == 0 && OptionsManager::manager().playVideoAtStart()
        && m_currentAsana->video()) {
        if (auto path = m_currentAsana->videoPath()) {
            showUsualVideoAtStartWithPath(*path);
            // The flag tells whether the video was really opened. If so,
            // didFinishPlaybackInMovieController starts the slot; without this return the time
            // would run behind the video.
            if (m_isUsualVideoWasBeingShownAtStart)
                return;
        }
    }
    startPoseDirectly();
}

void ProgramController::startPoseDirectly()
{
    // A running timer means the slot has begun, so a second call, such as a late end of the spoken
    // name, changes nothing.
    if (m_timer)
        return;
    startTimer();
    auto& player = ZelvoMediaPlayer::player();
    // A muted slot still counts down, just without its voice.
    if (!m_muteButton->isSelected() || relaxTrackPlays())
        player.playProgramVoice();
    if (m_currentAsana && m_currentAsana->breathCount().value_or(0) >= 1 && m_breathingPoseMoviePlayer) {
        if (auto* movie = m_breathingPoseMoviePlayer->moviePlayer().player())
            movie->setRepeatMode(Media::MovieRepeatMode::One);
        // The movie was played and then paused to show its first frame, and the delay lets that
        // pause go first. The practice may have been paused in the meantime, so the state is
        // tested again.
        Foundation::RunLoop::main().performAfterDelay(0.1, [weak = weakSelf()] {
            if (auto self = weak.lock(); self && self->m_breathingPoseMoviePlayer && self->m_state == Running) {
                // Armed only now, so the pause that showed the first frame is never taken for a breath.
                self->m_isNeededToOverwriteDefaultMoviePause = true;
                self->m_breathingPoseMoviePlayer->moviePlayer().play();
            }
        }, &m_performTarget);
    }
}

// Leaves the flag as it is when a video is already open or the file is missing; startPose reads
// that as nothing to wait for.
void ProgramController::showUsualVideoAtStartWithPath(std::string const& path)
{
    if (m_isVideoPresented || !Foundation::FileSystem::exists(path))
        return;
    m_isUsualVideoWasBeingShownAtStart = true;
    presentVideoControllerWithFilePath(path);
}

// One video at a time: m_isVideoPresented is set here and cleared when the movie screen reports
// its end. Both the video before a slot and the one from the video button open this way.
void ProgramController::presentVideoControllerWithFilePath(std::string const& path)
{
    if (m_isVideoPresented)
        return;
    m_isVideoPresented = true;
    auto movie = std::make_shared<MovieController>(path);
    movie->setDelegate(this);
    movie->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    movie->setModalTransitionStyle(UI::ViewController::ModalTransitionStyle::CrossDissolve);
    movie->moviePlayer().setFullscreen(false);
    movie->moviePlayer().setShouldAutoplay(true);
    movie->moviePlayer().setScalingMode(View::ContentMode::ScaleAspectFit);
    movie->moviePlayer().setControlsVisible(false);
    movie->moviePlayer().backgroundView()->setBackgroundColor(UI::Color::clear());
    // The movie screen leaves the end of the film to its presenter.
    std::weak_ptr<MovieController> weakMovie = movie;
    // The observer listens to this movie's player only and holds the movie weakly, so the
    // registration does not keep the movie alive.
    m_movieFinished = Foundation::NotificationCenter::defaultCenter().addObserver(Media::MoviePlayerPlaybackDidFinishNotification,
        [weakMovie](Foundation::Notification const&) {
            if (auto shown = weakMovie.lock())
                shown->moviePlayerPlaybackDidFinish();
        },
        movie->moviePlayer().notificationSender());
    presentModalViewController(movie, true);
}

// Serves both kinds of video, but only one shown before a slot starts the countdown, and only if
// the practice still runs. If it was paused meanwhile, start() takes the slot up later.
void ProgramController::didFinishPlaybackInMovieController(MovieController&)
{
    m_movieFinished.reset();
    if (m_isUsualVideoWasBeingShownAtStart) {
        m_isUsualVideoWasBeingShownAtStart = false;
        if (m_state == Running)
            startPoseDirectly();
    }
    // The movie screen reports from inside its own calls; it goes away on a later turn.
    Foundation::RunLoop::main().performLater([weak = weakSelf()] {
        if (auto self = weak.lock(); self && self->modalViewController())
            self->dismissModalViewControllerAnimated(true);
    }, &m_performTarget);
    m_isVideoPresented = false;
}

// Starts a new grid of whole seconds for the slot, and keeps the screen from going to sleep while
// it runs.
void ProgramController::startTimer()
{
    UI::Application::shared().setIdleTimerDisabled(true);
    if (m_timer)
        m_timer->invalidate();
    // A slot started by the very tick that ended the previous one (no name voice or video between
    // them) keeps that tick's beat, however late the run loop woke for it, and the first slot keeps
    // the moment the practice was started: the program's time then depends on the grid alone, never
    // on how many poses came before nor on the set-up work done on the way.
    auto& loop = Foundation::RunLoop::main();
    double start = loop.now();
    // A beat at 100.0 with the run loop waking at 100.3 gives a start of 100.0, so the first tick
    // is due at 101.0. A beat that lies in the future is not used.
    if (m_beat && *m_beat <= start)
        start = *m_beat;
    m_beat.reset();
    m_timerStart = start;
    m_ticks = 0;
    m_timer = loop.scheduleTimer(1.0, true, [weak = weakSelf()](Foundation::Timer&) {
        if (auto self = weak.lock())
            self->timerFireMethod();
    }, start);
}

// Dropping the pointer matters as much as stopping the timer: startPoseDirectly takes any timer
// that is set for a running slot.
void ProgramController::stopTimer()
{
    UI::Application::shared().setIdleTimerDisabled(false);
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
}

// Counts the seconds that are due, one by one, and moves on when a tick finds no time left. A pose
// of 30 seconds reaches 00:00 on tick 30 and ends on tick 31, while m_duration grows by 30.
void ProgramController::timerFireMethod()
{
    // Every second of the grid that has passed is counted, also those the run loop skipped while it
    // was held up, so a stall never makes a slot longer.
    double elapsed = Foundation::RunLoop::main().now() - m_timerStart;
    // With 4 ticks counted and 7.2 seconds passed, 7 are due and three seconds are counted now. At
    // least one tick is taken for each firing, and the tiny addition keeps a rounding error just
    // below a whole second from losing it.
    int64_t due = std::max<int64_t>(m_ticks + 1, int64_t(std::floor(elapsed + 1e-6)));
    auto& options = OptionsManager::manager();
    int period = options.timerPeriodInSeconds();
    bool signal = false;
    while (m_ticks < due) {
        m_ticks += 1;
        if (m_remainSeconds == 0) {
            // The beat is the planned time of this tick, not the time it was handled.
            m_beat = m_timerStart + double(m_ticks);
            nextPose();
            // The beat is only for a slot that starts right away; one that waits for its name or
            // its video starts when that ends.
            m_beat.reset();
            // nextPose has stopped this timer and may have set a new one with its own tick count,
            // so the loop must not go on. Seconds still missed are counted by the new slot's first
            // tick.
            return;
        }
        m_remainSeconds -= 1;
        m_duration += 1;
        // The signal follows the time of the whole practice, not of the slot. Several periods
        // passed in one stall give one sound, and the test for a positive period also guards the
        // division.
        if (options.timerPeriod() != 0 && period > 0 && m_duration % period == 0)
            signal = true;
        // Five seconds are left, which is also the length of the fade. As the loop visits every
        // second, a stall cannot jump over this one.
        if (relaxTrackPlays() && m_remainSeconds == 5)
            ZelvoMediaPlayer::player().fadeOutProgramVoiceInterval(5);
    }
    if (signal)
        ZelvoMediaPlayer::player().playTimerSygnal();
    updateTime();
    if (m_remainSeconds == 0 && m_currentPoseIndex == posesCount() - 1)
        m_finalText = getFinalText();
}

// Leaves the current slot and goes to the next, both when the time has run out and from the arrow
// buttons. Everything that belongs to the old slot is stopped before the index changes.
void ProgramController::nextPose()
{
    auto& player = ZelvoMediaPlayer::player();
    stopTimer();
    removeBreathingVideoPlayerIfNeeded();
    player.stopProgramVoice();
    player.stopAsanaVoice();
    player.stopSanskritVoice();
    m_currentPoseIndex += 1;
    validateNextAndPreviousButtons();
    if (m_currentPoseIndex < posesCount()) {
        // A slot reached while paused is a fresh one, so Start must run its name and video instead
        // of resuming. A running practice stays running and poseReady starts the slot.
        if (m_state == Paused)
            m_state = NotStarted;
        if (m_currentPoseIndex >= 0 && m_currentPoseIndex < int(m_poses.size())) {
            auto items = DownloadManager::manager().contentForPose(m_poses[size_t(m_currentPoseIndex)], m_dataProgram);
            if (!items.empty()) {
                // The slot waits for its files. The fetch ends in poseReady, or in an alert or a
                // step back when it fails or is canceled.
                downloadContent(items, true);
                return;
            }
        }
        poseReady();
    } else {
        // The end of the practice: the index goes back to a valid slot, and the dialog marks the
        // practice as ended, which keeps it from being taken for a pause in the first pose.
        m_currentPoseIndex = 0;
        pause();
        showFinishDialogWithPossibleCancel(false);
    }
}

// Comes when a slot's files are there, from nextPose directly or from the end of a foreground
// fetch. Without a running practice it only shows the pose.
void ProgramController::poseReady()
{
    if (m_state == NotStarted && breathingExists())
        showPrecautionAlert();
    updatePose();
    if (m_state != Running)
        return;
    auto& options = OptionsManager::manager();
    if (options.sanskritVoice() && sanscritVoiceEnabled()) {
        auto& player = ZelvoMediaPlayer::player();
        player.playSanskritVoice();
        auto* voice = player.sanskritVoicePlayer();
        // A name that plays holds the countdown back; sanskritVoiceDidFinishPlaying goes on from
        // there.
        if (voice && voice->isPlaying())
            return;
    }
    startPose();
}

void ProgramController::debugNextButtonTouched()
{
    nextPose();
    validateNextAndPreviousButtons();
}

// nextPose adds one, so two are taken off: from slot 3 the index goes to 1 and then to 2. At slot
// 0 this would give -1, which is why the button is disabled there.
void ProgramController::debugPreviousButtonTouched()
{
    m_currentPoseIndex -= 2;
    nextPose();
    validateNextAndPreviousButtons();
}

// Must run after each change of the slot or of the state, as the arrows read nothing by
// themselves. With five slots Next is off at index 4 and Previous at index 0; both are off once
// the practice is over.
void ProgramController::validateNextAndPreviousButtons()
{
    bool over = m_practiceEnded || m_state == Finished;
    m_debugNextButton->setEnabled(!over && !(m_currentPoseIndex >= posesCount() - 1));
    m_debugPreviousButton->setEnabled(!over && !(m_currentPoseIndex < 1));
}

// Opens the movie and stops it again on a later turn, so that it stands ready on the screen.
// startPoseDirectly plays it when the countdown begins.
void ProgramController::showBreathingVideoWithPath(std::string const& path)
{
    // The pause made here is not a breath and must not be counted.
    m_isNeededToOverwriteDefaultMoviePause = false;
    removeBreathingVideoPlayerIfNeeded();
    auto movie = std::make_shared<MoviePlayerViewController>(path);
    // A file the movie layer cannot open leaves the pose picture in place.
    if (!movie->moviePlayer().player())
        return;
    m_breathingPoseMoviePlayer = movie;
    auto& controller = movie->moviePlayer();
    controller.view()->setAutoresizingMask(View::AutoresizingNone);
    controller.backgroundView()->setBackgroundColor(UI::Color::white());
    controller.player()->setCurrentPlaybackTime(0);
    controller.setFullscreen(false);
    controller.setControlsVisible(false);
    controller.play();
    pauseBreathingPlayerLater();
    m_breathingPoseCurrentPlaybackCount = 0;
}

void ProgramController::removeBreathingVideoPlayerIfNeeded()
{
    if (!m_breathingPoseMoviePlayer)
        return;
    // The member is emptied before the movie is stopped, so a state change reported by stop()
    // finds no breathing movie and counts nothing.
    auto movie = std::move(m_breathingPoseMoviePlayer);
    movie->moviePlayer().view()->removeFromSuperview();
    movie->moviePlayer().stop();
}

// Counts the breaths: the movie is set to repeat, and each pause it reports while the flag is set
// counts as one. With a breath count of 3, the third pause ends the counting and holds the movie.
void ProgramController::moviePlayerPlayBackStateDidChange(Foundation::Notification const&)
{
    auto pose = currentPose();
    if (!pose || !pose->breathCount() || !m_isNeededToOverwriteDefaultMoviePause || !m_breathingPoseMoviePlayer
        || m_state == NotStarted)
        return;
    // The observer was added without naming a sender, so the state is read from the breathing
    // movie itself.
    auto* movie = m_breathingPoseMoviePlayer->moviePlayer().player();
    if (!movie || movie->playbackState() != Media::MoviePlaybackState::Paused)
        return;
    m_breathingPoseCurrentPlaybackCount += 1;
    if (m_breathingPoseCurrentPlaybackCount == *pose->breathCount()) {
        m_isNeededToOverwriteDefaultMoviePause = false;
        pauseBreathingPlayerLater();
    }
}

// The second half of starting a slot that speaks its name. If the practice was paused or ended
// meanwhile, nothing starts.
void ProgramController::sanskritVoiceDidFinishPlaying()
{
    if (m_state == Running)
        startPose();
}

// Pausing keeps the voice's place, so unmuting goes on with the pose's recording.
void ProgramController::updateVolume()
{
    if (m_muteButton->isSelected())
        ZelvoMediaPlayer::player().pauseProgramVoice();
    else
        ZelvoMediaPlayer::player().playProgramVoice();
}

// Looks through the whole program and not just the current pose, so the warning about breathing
// comes before the first start.
bool ProgramController::breathingExists()
{
    for (int i = 0; i < int(m_poses.size()); ++i) {
        auto asana = asanaForPoseAtIndex(i);
        if (asana && asana->breathCount() && asana->breathingVideo())
            return true;
    }
    return false;
}

// True comes from the Finish button, where the practice can still go on; false comes from the end
// of the last slot. Button 0 is OK and Cancel, if present, is 1, which is how
// didDismissWithButtonIndex tells them apart.
void ProgramController::showFinishDialogWithPossibleCancel(bool possibleCancel)
{
    pause();
    // Once the last pose has ended there is nothing left to resume or finish.
    if (!possibleCancel) {
        m_practiceEnded = true;
        layoutStartAndFinishButtonForOrientation(UI::Application::shared().statusBarOrientation());
        validateNextAndPreviousButtons();
    }
    ZelvoMediaPlayer::player().playTap();
    std::vector<std::string> others;
    if (possibleCancel)
        others.push_back(localized("CancelButtonTitle"));
    // The greeting of the end of the program was chosen on its last tick, so the boundary that ends
    // it does not wait for the calendar.
    auto greeting = m_finalText && !possibleCancel ? *m_finalText : getFinalText();
    m_finalText.reset();
    auto alert = std::make_shared<UI::AlertView>(localized("ProgramTrainingIsComplete"), greeting, this,
        std::string(), std::vector<std::string> { localized("OkButtonTitle") });
    for (auto const& title : others)
        alert->addButtonWithTitle(title);
    alert->setTag(FinishTag);
    alert->show();
}

// Hours 4 to 11 give 0, 12 to 17 give 1, and the rest, from 18 through midnight to 3, give 2.
int ProgramController::getCurrentDayState()
{
    int hour = DateUtility::getHourFromDate(Foundation::DateSource::now());
    if (hour >= 4 && hour <= 11)
        return 0;
    if (hour >= 12 && hour <= 17)
        return 1;
    return 2;
}

std::string ProgramController::getFinalText()
{
    switch (getCurrentDayState()) {
    case 0:
        return localized("ProgramMorningSentiment");
    case 1:
        return localized("ProgramDaySentiment");
    default:
        return localized("ProgramEveningSentiment");
    }
}

// Closes the practice and records it once. The state changes before the buttons are laid out, as
// they are hidden by it. The recorded length is the sum of the counted seconds, so pauses, names
// and videos before a slot are not part of it.
void ProgramController::finish()
{
    if (m_breathingPoseMoviePlayer)
        m_breathingPoseMoviePlayer->moviePlayer().pause();
    m_state = Finished;
    layoutStartAndFinishButtonForOrientation(UI::Application::shared().statusBarOrientation());
    validateNextAndPreviousButtons();
    stopTimer();
    if (OptionsManager::manager().calendarStatistic() && m_program) {
        auto outcome = ProgramsManager::manager().logFinishedPractice(m_program, m_duration,
            m_programStartTime.value_or(Foundation::DateSource::now()));
        // A practice the store refused is never lost without a word: the user learns why, and that it
        // waits to be recorded.
        if (!outcome.recorded) {
            auto kept = !outcome.kept   ? ContentFailureAlert::PracticeKept::No
                : outcome.keptInFolder ? ContentFailureAlert::PracticeKept::InFolder
                                       : ContentFailureAlert::PracticeKept::ForThisRun;
            auto texts = ContentFailureAlert::forUnrecordedPractice(outcome.failure, outcome.storePath, kept);
            // This alert has no delegate, so closing it does not disturb the finish dialog or the
            // sharing that follows.
            auto alert = std::make_shared<UI::AlertView>(texts.title, texts.message, nullptr, localized("OkButtonTitle"));
            alert->show();
        }
    }
    auto& player = ZelvoMediaPlayer::player();
    player.stopProgramVoice();
    player.stopMusic();
    PracticeServices::shared().postToTimelineProgramFinish(m_program, m_duration);
    PracticeServices::shared().passCheckpoint(Foundation::Formatter::format("Program did end. [Duration: %d]", int64_t(m_duration)));
    // A practice that is done must not be offered again at the next start.
    clearRestoreRecord();
}

// ---------------------------------------------------------------------------------------------
// Screen

void ProgramController::loadView()
{
    BaseLoadingController::loadView();
    view()->setBackgroundColor(UI::Color::white());
}

// Adds the controls and registers the observers. They are kept in m_observers for as long as the
// screen lives, and their callbacks hold it weakly.
void ProgramController::viewDidLoad()
{
    BaseLoadingController::viewDidLoad();
    auto const& content = view();
    for (std::shared_ptr<View> subview : std::initializer_list<std::shared_ptr<View>> { m_poseImageView, m_infoButton, m_muteButton,
             m_videoButton, m_musicButton, m_timeLabel, m_currentPoseIndexLabel, m_poseCountLabel, m_nameLabel, m_sanskritNameLabel,
             m_startButton, m_finishButton, m_debugNextButton, m_debugPreviousButton })
        content->addSubview(subview);
    if (loadingView()) {
        loadingView()->setFrame(content->bounds());
        // Added after the controls, so that it covers them while files are fetched.
        content->addSubview(loadingView());
    }
    addBackNavigationButtonWithText(localized("BackButtonTitle"));

    auto& center = Foundation::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    m_observers.push_back(center.addObserver(ApplicationSaveStateNotification, [weak](Foundation::Notification const&) {
        if (auto self = weak.lock())
            self->saveState();
    }));
    m_observers.push_back(center.addObserver(ZelvoMediaPlayerSanskritVoiceDidFinishPlaying, [weak](Foundation::Notification const&) {
        if (auto self = weak.lock())
            self->sanskritVoiceDidFinishPlaying();
    }));
    m_observers.push_back(center.addObserver(Media::MoviePlayerPlaybackStateDidChangeNotification, [weak](Foundation::Notification const& n) {
        if (auto self = weak.lock())
            self->moviePlayerPlayBackStateDidChange(n);
    }));
    if (m_program)
        setTitle(m_program->localizedName());
    m_muteButton->setSelected(!OptionsManager::manager().teacherVoice());
}

// Relies on m_poses, which reset or restoreState must have filled. The current pose's files and
// the program's music are fetched in the foreground, the content of all poses in the background.
void ProgramController::viewWillAppear(bool animated)
{
    BaseLoadingController::viewWillAppear(animated);
    updateStartButtonTitle();
    layoutStartAndFinishButtonForOrientation(UI::Application::shared().statusBarOrientation());
    validateNextAndPreviousButtons();
    // Both buttons are shown first, and updatePose below hides those the current asana has no use
    // for.
    m_videoButton->setHidden(false);
    m_muteButton->setHidden(false);
    addRightNavigationButtonIfNeeded();
    // Keeps a breathing movie hidden until viewDidAppear.
    m_hasAppeared = false;

    if (m_currentPoseIndex >= 0 && m_currentPoseIndex < int(m_poses.size())) {
        auto& downloads = DownloadManager::manager();
        auto items = downloads.contentForPose(m_poses[size_t(m_currentPoseIndex)], m_dataProgram);
        auto music = downloads.contentForPlaylistFromProgram(m_dataProgram);
        items.insert(items.end(), music.begin(), music.end());
        if (!items.empty())
            downloadContent(items, true);
        else if (m_state == NotStarted && breathingExists())
            showPrecautionAlert();
    }
    downloadProgramContent();
    updatePose();
}

void ProgramController::viewDidAppear(bool animated)
{
    BaseLoadingController::viewDidAppear(animated);
    m_hasAppeared = true;
    if (m_breathingPoseMoviePlayer) {
        auto const& movieView = m_breathingPoseMoviePlayer->moviePlayer().view();
        movieView->setFrame(m_poseImageView->frame());
        movieView->setHidden(false);
    }
}

void ProgramController::viewWillDisappear(bool animated)
{
    BaseLoadingController::viewWillDisappear(animated);
    // Nothing counts or sounds behind another screen. The practice stays paused on return and
    // waits for the button.
    pause();
    m_photosAhead.clear();
}

bool ProgramController::posePortrait() const { return UI::isPortrait(UI::Application::shared().statusBarOrientation()); }

// Places everything from the view's own size: the lower controls keep their distance from the
// bottom and the upper ones stand at fixed points.
void ProgramController::layoutPortrait()
{
    BaseLoadingController::layoutPortrait();
    auto size = view()->bounds().size;
    double W = size.width, H = size.height;
    unsigned top = View::FlexibleTopMargin;
    m_infoButton->setCenter({ 154, 44 });
    m_muteButton->setCenter({ 244, 44 });
    m_videoButton->setCenter({ 546, 44 });
    m_musicButton->setCenter({ 644, 44 });
    for (auto* button : { m_infoButton.get(), m_muteButton.get(), m_videoButton.get(), m_musicButton.get() })
        button->setAutoresizingMask(View::AutoresizingNone);
    m_timeLabel->setFrame({ 322, 20, 140, 50 });
    m_timeLabel->setAutoresizingMask(View::AutoresizingNone);
    m_currentPoseIndexLabel->setFrame({ 12, H - 102, 70, 60 });
    m_currentPoseIndexLabel->setAutoresizingMask(top);
    m_poseCountLabel->setFrame({ 72, H - 120, 50, 40 });
    m_poseCountLabel->setAutoresizingMask(top);
    // A wide caption keeps three points from the screen's edge.
    m_debugPreviousButton->setCenter({ std::max(40.0, m_debugPreviousButton->frame().width() / 2 + 3), H - 213 });
    m_debugPreviousButton->setAutoresizingMask(View::FlexibleRightMargin | top);
    // At 74 points both arms agree on W - 40. A button 100 points wide is centered at W - 53, so
    // its edge stays 3 points inside.
    m_debugNextButton->setCenter({ std::min(W - 40, W - m_debugNextButton->frame().width() / 2 - 3), H - 213 });
    m_debugNextButton->setAutoresizingMask(View::FlexibleLeftMargin | top);
    m_sanskritNameLabel->setFrame({ 130, H - 105, W - 260, 40 });
    m_sanskritNameLabel->setAutoresizingMask(View::FlexibleWidth | top);
    m_nameLabel->setFrame({ 130, H - 65, W - 260, 30 });
    m_nameLabel->setAutoresizingMask(View::FlexibleWidth | top);
    m_poseImageView->setFrame(PortraitPhotoFrame);
    if (m_breathingPoseMoviePlayer) {
        m_breathingPoseMoviePlayer->moviePlayer().view()->setFrame(m_poseImageView->frame());
        m_breathingPoseMoviePlayer->moviePlayer().view()->setAutoresizingMask(View::AutoresizingNone);
    }
    // The frames set above are for short names; these two calls fit them to the present texts, the
    // upper one first.
    calculateFrameForSanksritNameLabel();
    calculateFrameForNameLabel();
    layoutStartAndFinishButtonForOrientation(UI::InterfaceOrientation::Portrait);
}

// Measures from the right and bottom edges, since the photo fills the left side. The breathing
// movie, if there is one, takes the photo's frame as in portrait.
void ProgramController::layoutLandscape()
{
    BaseLoadingController::layoutLandscape();
    auto size = view()->bounds().size;
    double W = size.width, H = size.height;
    unsigned leftTop = View::FlexibleLeftMargin | View::FlexibleTopMargin;
    m_infoButton->setCenter({ W - 406, H - 280 });
    m_muteButton->setCenter({ W - 312, H - 280 });
    m_videoButton->setCenter({ W - 214, H - 280 });
    m_musicButton->setCenter({ W - 118, H - 280 });
    for (auto* button : { m_infoButton.get(), m_muteButton.get(), m_videoButton.get(), m_musicButton.get() })
        button->setAutoresizingMask(leftTop);
    m_timeLabel->setFrame({ W - 330, 90, 140, 50 });
    m_timeLabel->setAutoresizingMask(View::FlexibleLeftMargin);
    m_currentPoseIndexLabel->setFrame({ 724, H - 184, 70, 60 });
    m_currentPoseIndexLabel->setAutoresizingMask(View::FlexibleTopMargin);
    m_poseCountLabel->setFrame({ 782, H - 203, 50, 40 });
    m_poseCountLabel->setAutoresizingMask(View::FlexibleTopMargin);
    // A wide caption moves its arrow outwards, clear of Start (W - 380 at its leftmost) and of Finish
    // (W - 140 at its rightmost), and keeps three points from the screen's edge.
    m_debugPreviousButton->setCenter({ std::min(W - 420, W - 384 - m_debugPreviousButton->frame().width() / 2), H - 54 });
    m_debugPreviousButton->setAutoresizingMask(leftTop);
    double nextWidth = m_debugNextButton->frame().width();
    // At 100 points wide the center is W - 86 and the left edge W - 136, four points clear of
    // Finish. The outer limit of W - 3 - 50 = W - 53 applies only to much wider captions.
    m_debugNextButton->setCenter({ std::min(std::max(W - 100, W - 136 + nextWidth / 2), W - 3 - nextWidth / 2), H - 54 });
    m_debugNextButton->setAutoresizingMask(leftTop);
    m_sanskritNameLabel->setFrame({ W - 490, 230, 480, 40 });
    m_sanskritNameLabel->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleBottomMargin);
    m_nameLabel->setFrame({ W - 490, 270, 480, 30 });
    m_nameLabel->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleBottomMargin);
    m_poseImageView->setFrame(LandscapePhotoFrame);
    if (m_breathingPoseMoviePlayer) {
        m_breathingPoseMoviePlayer->moviePlayer().view()->setFrame(m_poseImageView->frame());
        m_breathingPoseMoviePlayer->moviePlayer().view()->setAutoresizingMask(View::AutoresizingNone);
    }
    calculateFrameForSanksritNameLabel();
    calculateFrameForNameLabel();
    // Stands for both landscape directions, as only the difference from portrait is asked.
    layoutStartAndFinishButtonForOrientation(UI::InterfaceOrientation::LandscapeLeft);
}

// Start stands alone until the practice has begun, then makes room for Finish, and both go once it
// is over. It reads m_state and m_practiceEnded, so call it after they have changed.
void ProgramController::layoutStartAndFinishButtonForOrientation(UI::InterfaceOrientation orientation)
{
    if (!isViewLoaded())
        return;
    auto size = view()->bounds().size;
    double W = size.width, H = size.height;
    bool finishShown = m_state != NotStarted;
    bool over = m_practiceEnded || m_state == Finished;
    m_startButton->setHidden(over);
    m_finishButton->setHidden(!finishShown || over);
    unsigned leftTop = View::FlexibleLeftMargin | View::FlexibleTopMargin;
    m_startButton->setAutoresizingMask(leftTop);
    m_finishButton->setAutoresizingMask(leftTop);
    if (UI::isPortrait(orientation)) {
        // Ten points in from the right edge, which the buttons' rims would touch otherwise.
        if (finishShown) {
            m_startButton->setCenter({ W - 70, H - 120 });
            m_finishButton->setCenter({ W - 70, H - 34 });
        } else {
            m_startButton->setCenter({ W - 70, H - 75 });
        }
    } else {
        if (finishShown) {
            m_startButton->setCenter({ W - 320, H - 56 });
            m_finishButton->setCenter({ W - 200, H - 56 });
        } else {
            m_startButton->setCenter({ W - 260, H - 56 });
        }
    }
}

void ProgramController::updateStartButtonTitle()
{
    char const* key = m_state == NotStarted ? "StartButtonTitle" : m_state == Paused ? "ResumeButtonTitle" : "PauseButtonTitle";
    m_startButton->setTitle(localized(key));
}

// Run this before calculateFrameForNameLabel, which hangs the name below it. In portrait a text of
// 52 points gets 52; one of 90 gets the limit of 70 and shrinks into it. The height is at least
// 40, also without a text.
void ProgramController::calculateFrameForSanksritNameLabel()
{
    if (!isViewLoaded())
        return;
    auto frame = m_sanskritNameLabel->frame();
    bool portrait = posePortrait();
    // Each time from where the layout puts it: a long name below may have moved it up.
    frame.origin.y = portrait ? view()->bounds().height() - 105 : 230;
    double limit = portrait ? 70 : 140;
    double height = m_sanskritNameLabel->text().empty() ? 0 : m_sanskritNameLabel->sizeThatFits({ frame.size.width, 2000 }).height;
    frame.size.height = std::max(40.0, std::min(limit, height));
    m_sanskritNameLabel->setFrame(frame);
}

void ProgramController::calculateFrameForNameLabel()
{
    if (!isViewLoaded())
        return;
    auto frame = m_nameLabel->frame();
    auto sanskrit = m_sanskritNameLabel->frame();
    frame.origin.y = sanskrit.origin.y + sanskrit.size.height;
    double height = m_nameLabel->text().empty() ? 0 : m_nameLabel->sizeThatFits({ frame.size.width, 2000 }).height;
    frame.size.height = std::max(30.0, std::ceil(height));
    m_nameLabel->setFrame(frame);
    // Names that take more lines than usual (an own asana's) rise into the free room above them
    // (below the photo in portrait, below the time in landscape) rather than run into the screen's
    // edge or the buttons; past that room they shrink.
    bool portrait = posePortrait();
    double bottom = portrait ? view()->bounds().height() - 4 : m_infoButton->frame().y() - 8;
    double highest = (portrait ? m_poseImageView->frame().maxY() : m_timeLabel->frame().maxY()) + 4;
    // How far both names rise: by what runs over the bottom, but no more than the free room above.
    // In portrait with a height of 1000 and a name from 935 to 1001, the limit is 996, so both
    // rise 5. A negative value means that all fits and nothing moves.
    double rise = std::min(frame.maxY() - bottom, sanskrit.y() - highest);
    if (rise > 0) {
        m_sanskritNameLabel->setFrame(sanskrit.offsetBy(0, -rise));
        m_nameLabel->setFrame(frame.offsetBy(0, -rise));
    }
    // The room above was not enough, so the label is cut to the bottom line and its text shrinks.
    if (m_nameLabel->frame().maxY() > bottom)
        m_nameLabel->setFrame({ frame.x(), m_nameLabel->frame().y(), frame.width(), std::max(0.0, bottom - m_nameLabel->frame().y()) });
}

void ProgramController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    BaseLoadingController::willRotateToInterfaceOrientation(orientation, duration);
    // Every popover stays through a turn, so nothing typed in a post form is lost; one opened from
    // a button points at it from the side the new orientation gives.
    if (m_activePopoverController && m_activePopoverAnchor) {
        unsigned arrow = UI::isPortrait(orientation) ? UI::PopoverArrowDirectionUp : UI::PopoverArrowDirectionRight;
        m_activePopoverController->presentPopoverFromRect(m_activePopoverAnchor->frame(), view().get(), arrow, false);
    }
}

void ProgramController::didRotateFromInterfaceOrientation(UI::InterfaceOrientation from)
{
    BaseLoadingController::didRotateFromInterfaceOrientation(from);
    calculateFrameForSanksritNameLabel();
    calculateFrameForNameLabel();
    // Its button has moved with the new layout; the popover follows it there.
    if (m_activePopoverController && m_activePopoverAnchor) {
        unsigned arrow = posePortrait() ? UI::PopoverArrowDirectionUp : UI::PopoverArrowDirectionRight;
        m_activePopoverController->presentPopoverFromRect(m_activePopoverAnchor->frame(), view().get(), arrow, false);
    }
}

// One button for start, pause and resume. The start time is noted only for a fresh start, so a
// resume keeps it.
void ProgramController::startButtonTapped()
{
    ZelvoMediaPlayer::player().playTap();
    if (m_state == NotStarted)
        m_programStartTime = Foundation::DateSource::now();
    if (m_state == Running)
        pause();
    else
        start();
}

void ProgramController::finishButtonTapped() { showFinishDialogWithPossibleCancel(true); }

void ProgramController::muteButtonTapped()
{
    ZelvoMediaPlayer::player().playTap();
    m_muteButton->setSelected(!m_muteButton->isSelected());
    // Without a timer no slot is counting and only the button changes; startPoseDirectly reads it
    // when the slot begins.
    if (m_timer)
        updateVolume();
}

// One popover at a time: an open one is closed at once before the new one comes. The button is
// remembered so that a turn of the screen can point the popover at it again.
void ProgramController::presentPopover(std::shared_ptr<UI::ViewController> const& content, UI::Button& from)
{
    if (m_activePopoverController)
        m_activePopoverController->dismissPopoverAnimated(false);
    m_activePopoverController = std::make_shared<UI::PopoverController>(content);
    m_activePopoverAnchor = &from;
    unsigned arrow = posePortrait() ? UI::PopoverArrowDirectionUp : UI::PopoverArrowDirectionRight;
    m_activePopoverController->presentPopoverFromRect(from.frame(), view().get(), arrow, true);
}

void ProgramController::infoButtonTapped()
{
    ZelvoMediaPlayer::player().playTap();
    pause();
    auto info = std::make_shared<AsanaInfoController>(m_currentAsana, false);
    presentPopover(info, *m_infoButton);
}

// Plays the asana's video from disk, or fetches it first and plays it from startVideo. The
// practice is paused and stays so when the video ends.
void ProgramController::videoButtonTapped()
{
    if (modalViewController())
        return;
    ZelvoMediaPlayer::player().stopAsanaVoice();
    pause();
    if (!m_currentAsana)
        return;
    auto path = m_currentAsana->videoPath();
    if (fileExists(path)) {
        presentVideoControllerWithFilePath(*path);
        return;
    }
    auto server = m_currentAsana->videoServerPath();
    if (!path || !server)
        return;
    // A failure here only closes the loading view when its alert is dismissed, as the practice can
    // go on without the video.
    auto task = DownloadTask::taskWithItem(DownloadItem::ItemWithLocalPath(*path, *server), DownloadTask::Urgent);
    auto weak = weakSelf();
    startDownloadTask(task, true, weak, [weak] {
            if (auto self = weak.lock())
                self->startVideo();
        },
        [weak](std::optional<Net::Error> const& error) {
            if (auto self = weak.lock()) {
                auto texts = ContentFailureAlert::forError(error);
                auto alert = std::make_shared<UI::AlertView>(texts.title, texts.message, self.get(), std::string(),
                    std::vector<std::string> { localized("OkButtonTitle") });
                alert->setTag(VideoDownloadFailedTag);
                alert->show();
            }
        },
        nullptr);
    // The bar is hidden while the fetch covers the screen; loadingFinished brings it back.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);
}

// Asks for the current asana and its file again, since time has passed since the tap.
void ProgramController::startVideo()
{
    if (m_currentAsana && fileExists(m_currentAsana->videoPath()))
        presentVideoControllerWithFilePath(*m_currentAsana->videoPath());
}

void ProgramController::musicButtonTapped()
{
    ZelvoMediaPlayer::player().playTap();
    pause();
    PracticeServices::shared().logEvent("Open Music");
    auto music = PracticeServices::shared().musicController(m_program, *this);
    // Without a chooser nothing opens, but the practice has been paused already.
    if (!music)
        return;
    music->setContentSizeForViewInPopover({ 320, 420 });
    auto navigation = std::make_shared<UI::NavigationController>(music);
    presentPopover(navigation, *m_musicButton);
}

void ProgramController::musicControllerDidSelectPlaylist(std::shared_ptr<Playlist> const& playlist)
{
    bool saved = !m_program || ProgramsManager::manager().updateMyProgram(m_program, playlist);
    // A choice the store refused leaves the program's music as it was.
    ZelvoMediaPlayer::player().setupMusicPlayerWithPlaylist(m_program ? m_program->playlist() : nullptr, false);
    if (m_activePopoverController)
        m_activePopoverController->dismissPopoverAnimated(true);
    // Emptied so that a turn of the screen or the destructor does not touch a popover that is
    // closed.
    m_activePopoverController = nullptr;
    if (!saved) {
        auto alert = std::make_shared<UI::AlertView>(localized("ChangeSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
        alert->show();
    }
}

// For popovers opened elsewhere: without a button to point at, a turn does not present them again.
void ProgramController::setActivePopoverController(std::shared_ptr<UI::PopoverController> popover)
{
    m_activePopoverController = std::move(popover);
    m_activePopoverAnchor = nullptr;
}

void ProgramController::popScreen()
{
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// A practice under way is paused and the user is asked first; the answer arrives under BackTag.
// Otherwise the screen is left at once and its restore record is removed.
void ProgramController::backNavigationButtonTapped()
{
    ZelvoMediaPlayer::player().playTap();
    if (m_state == Running || m_state == Paused) {
        pause();
        auto alert = std::make_shared<UI::AlertView>(std::string(), localized("ProgramBackButtonAlert"), this, std::string(),
            std::vector<std::string> { localized("OkButtonTitle"), localized("CancelButtonTitle") });
        alert->setTag(BackTag);
        alert->show();
        return;
    }
    clearRestoreRecord();
    popScreen();
}

void ProgramController::loadingFinished()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
}

void ProgramController::willDismissModalController(UI::ViewController&) { dismissModalViewControllerAnimated(true); }

// All alerts of this screen answer here and are told apart by their tags. Alerts made without a
// delegate only inform and do not arrive.
void ProgramController::didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    switch (alert.tag()) {
    case DownloadFailedTag:
    // Without its files the pose cannot be practiced, so a failed or canceled fetch leaves the
    // screen.
    case CancelledTag:
        clearRestoreRecord();
        popScreen();
        hideLoadingAnimated(false);
        break;
    case VideoDownloadFailedTag:
        hideLoadingAnimated(true);
        break;
    case FinishTag:
        if (buttonIndex != 0)
            break;
        // saveState may have finished the practice while this dialog was open; the test keeps it
        // from being recorded twice.
        if (!(m_practiceEnded && m_state == Finished))
            finish();
        if (twitterSharingAvailable() || facebookSharingAvailable())
            showSocialActionSheet();
        else
            popScreen();
        break;
    case BackTag:
        if (buttonIndex == 0) {
            clearRestoreRecord();
            popScreen();
        }
        break;
    // A read-only program is not edited itself: an own copy is made of it, takes its place and is
    // opened in the editor.
    case EditReadonlyTag: {
        if (buttonIndex != 0 || !m_dataProgram)
            break;
        auto& programs = ProgramsManager::manager();
        std::vector<EditItem> items;
        for (auto const& pose : programs.sortedPosesForProgram(m_dataProgram)) {
            auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
            // A pose whose asana is unknown is left out of the copy.
            if (!asana)
                continue;
            EditItem item;
            item.setAsana(asana);
            item.setBreathCount(pose->breathCount());
            item.setDuration(pose->duration());
            items.push_back(std::move(item));
        }
        auto copy = programs.addMyProgramWithName(m_dataProgram->localizedName(), items, std::nullopt);
        if (!copy) {
            auto alert = std::make_shared<UI::AlertView>(localized("ProgramSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
            alert->show();
            break;
        }
        // The old entry goes only after the copy has been made, so a failed copy loses nothing.
        if (m_program)
            programs.removeMyProgram(m_program);
        m_dataProgram = copy;
        m_program = copy;
        if (auto editor = PracticeServices::shared().editProgramController(copy, *this); editor && navigationController())
            navigationController()->pushViewController(editor, true);
        break;
    }
    case PrecautionTag: {
        auto& defaults = Foundation::UserDefaults::standard();
        // Once confirmed, the warning is not shown again, as showPrecautionAlert reads this value.
        defaults.set(ShowPrecautionKey, Foundation::Value(false));
        defaults.synchronize();
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Content loading and restore

void ProgramController::downloadContent(std::vector<std::shared_ptr<DownloadItem>> const& items, bool inForeground)
{
    auto task = DownloadTask::taskWithItems(items, inForeground ? DownloadTask::Urgent : DownloadTask::BackgroundContent);
    if (!inForeground) {
        // The content beside the practice is fetched without a word: a pose that still lacks its
        // files when it comes up fetches them in the foreground, and that fetch tells its failure.
        startDownloadTask(task, false, LoadingActions {});
        return;
    }
    auto weak = weakSelf();
    startDownloadTask(task, true, weak, [weak] {
            if (auto self = weak.lock())
                self->poseReady();
        },
        [weak](std::optional<Net::Error> const& error) {
            if (auto self = weak.lock())
                self->poseDownloadFailed(error);
        },
        [weak] {
            if (auto self = weak.lock())
                self->poseDownloadCanceled();
        });
}

void ProgramController::downloadProgramContent()
{
    // The poses' content in one list, in the order of the poses: its pictures are checked side by
    // side while the files after them are fetched (see DownloadTask), where a list for each pose
    // would check no more than that pose's pictures at once.
    auto& downloads = DownloadManager::manager();
    std::vector<std::shared_ptr<DownloadItem>> items;
    for (auto const& pose : m_poses) {
        auto content = downloads.contentForPose(pose, m_dataProgram);
        items.insert(items.end(), content.begin(), content.end());
    }
    if (!items.empty())
        downloadContent(items, false);
    if (m_dataProgram) {
        // The music is a task of its own, so it does not wait behind the poses' files.
        auto music = downloads.contentForPlaylistFromProgram(m_dataProgram);
        if (!music.empty())
            downloadContent(music, false);
    }
}

// Only tells the reason; the screen is left when the alert is closed.
void ProgramController::poseDownloadFailed(std::optional<Net::Error> const& error)
{
    auto texts = ContentFailureAlert::forError(error);
    auto alert = std::make_shared<UI::AlertView>(texts.title, texts.message, this, std::string(),
        std::vector<std::string> { localized("OkButtonTitle") });
    alert->setTag(DownloadFailedTag);
    alert->show();
}

// Steps back to the previous pose if all its files are there, else says so and leaves. Canceled at
// slot 3 with slot 2 complete, it returns to 2.
void ProgramController::poseDownloadCanceled()
{
    int previous = m_currentPoseIndex - 1;
    if (m_currentPoseIndex > 0 && previous < int(m_poses.size())
        && DownloadManager::manager().contentForPose(m_poses[size_t(previous)], m_dataProgram).empty()) {
        // Pausing first makes nextPose treat the earlier pose as not started, so it waits for
        // Start instead of running on.
        pause();
        hideLoadingAnimated(true);
        debugPreviousButtonTouched();
        return;
    }
    auto alert = std::make_shared<UI::AlertView>(localized("LoadViewCancelAlertTitle"), std::string(), this, std::string(),
        std::vector<std::string> { localized("OkButtonTitle") });
    alert->setTag(CancelledTag);
    alert->show();
}

void ProgramController::showPrecautionAlert()
{
    auto value = Foundation::UserDefaults::standard().object(ShowPrecautionKey);
    // A value not yet stored counts as a wish to see the warning, so the first practice with
    // breathing shows it.
    if (value.isNull() || Foundation::UserDefaults::standard().boolean(ShowPrecautionKey))
        showBreathingPrecautionAlert();
}

void ProgramController::showBreathingPrecautionAlert()
{
    auto alert = std::make_shared<UI::AlertView>(std::string(), localized("BreathingAlert"), this, std::string(),
        std::vector<std::string> { localized("OkButtonTitle") });
    alert->setTag(PrecautionTag);
    alert->show();
}

// Notes the program by its place in the library and the slot by its index. The seconds left are
// not kept, so a restored slot begins with its full time. A practice not started or already
// finished leaves no record.
void ProgramController::saveState()
{
    // The last pose has ended and only the completion dialog waits: the practice is done, so it is
    // logged now instead of being lost with the window and reopened from its first pose.
    if (m_practiceEnded && m_state == Paused) {
        finish();
        return;
    }
    if (m_state != Running && m_state != Paused)
        return;
    pause();
    auto programs = ProgramsManager::manager().myPrograms();
    int index = -1;
    for (size_t i = 0; i < programs.size(); ++i) {
        // The same object is looked for, not an equal one.
        if (programs[i] == m_program)
            index = int(i);
    }
    // A program no longer in the library cannot be reopened; nothing is recorded for it.
    if (index < 0)
        return;
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.set(MyProgramIndexKey, Foundation::Value(int64_t(index)));
    defaults.set(PosePositionKey, Foundation::Value(int64_t(m_currentPoseIndex)));
    defaults.set(ApplicationHasDataForRestoreKey, Foundation::Value(true));
    defaults.synchronize();
}

void ProgramController::clearRestoreRecord()
{
    auto& defaults = Foundation::UserDefaults::standard();
    // With nothing recorded the defaults are not written again.
    if (!defaults.contains(MyProgramIndexKey) && !defaults.contains(PosePositionKey) && !defaults.boolean(ApplicationHasDataForRestoreKey))
        return;
    defaults.remove(MyProgramIndexKey);
    defaults.remove(PosePositionKey);
    defaults.set(ApplicationHasDataForRestoreKey, Foundation::Value(false));
    defaults.synchronize();
}

// Reads what saveState wrote and checks it against the present library. No member changes before
// every check has passed, so a false leaves the screen as it was and only removes the record.
bool ProgramController::restoreState()
{
    auto& defaults = Foundation::UserDefaults::standard();
    if (!defaults.contains(MyProgramIndexKey) || !defaults.contains(PosePositionKey)) {
        clearRestoreRecord();
        return false;
    }
    int64_t index = defaults.integer(MyProgramIndexKey);
    int64_t position = defaults.integer(PosePositionKey);
    auto& programs = ProgramsManager::manager();
    auto list = programs.myPrograms();
    auto stale = [this] {
        clearRestoreRecord();
        return false;
    };
    if (index < 0 || index >= int64_t(list.size()))
        return stale();
    auto program = list[size_t(index)];
    // A read-only entry has its poses in the program stored under the same identifier; any other
    // program holds its own.
    auto data = program->isReadonly().value_or(false) ? programs.qrProgramWithProgramID(program->identifier().value_or(-1)) : program;
    if (!data)
        return stale();
    auto poses = programs.sortedPosesForProgram(data);
    // posesCount cannot be asked yet, as m_poses still belongs to the old state. With five poses
    // and the relax option on, positions 0 to 5 are valid.
    int slots = int(poses.size()) + (OptionsManager::manager().relaxPoseIsEnabled() ? 1 : 0);
    if (position < 0 || position >= slots)
        return stale();
    m_program = program;
    m_dataProgram = data;
    m_poses = std::move(poses);
    m_currentPoseIndex = int(position);
    setTitle(program->name().value_or(""));
    updatePose();
    validateNextAndPreviousButtons();
    ZelvoMediaPlayer::player().setupMusicPlayerWithPlaylist(m_program->playlist(), false);
    m_state = Paused;
    updateStartButtonTitle();
    layoutStartAndFinishButtonForOrientation(UI::Application::shared().statusBarOrientation());
    // The slot is left as not started, so the next tap on the button notes a start time, sets the
    // music up and goes through the pose's name and video.
    m_state = NotStarted;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Editing and sharing

void ProgramController::addRightNavigationButtonIfNeeded() { addRightStandardNavigationButtonWithText(localized("EditButtonTitle")); }

void ProgramController::rightNavigationButtonTapped()
{
    // An own program goes straight to the editor; a read-only one needs consent to a copy, which
    // is made under EditReadonlyTag.
    if (m_dataProgram && m_dataProgram->isReadonly().value_or(false)) {
        // The pose's time must not run out while the question waits for an answer.
        pause();
        auto alert = std::make_shared<UI::AlertView>(std::string(), localized("QuickRecieptsEditAlert"), this, std::string(),
            std::vector<std::string> { localized("OkButtonTitle"), localized("CancelButtonTitle") });
        alert->setTag(EditReadonlyTag);
        alert->show();
        return;
    }
    ZelvoMediaPlayer::player().playTap();
    PracticeServices::shared().logEvent("Open Edit Program");
    if (auto editor = PracticeServices::shared().editProgramController(m_dataProgram, *this); editor && navigationController())
        navigationController()->pushViewController(editor, true);
}

void ProgramController::doneButtonTouchedInEditProgramController()
{
    navigationItem().setRightBarButtonItem(nullptr);
    downloadProgramContent();
    reset();
}

bool ProgramController::twitterSharingAvailable() { return PracticeServices::shared().twitterIsAvailable(); }

// False only when both options are on; with either one off the sheet offers the button.
bool ProgramController::facebookSharingAvailable()
{
    auto& options = OptionsManager::manager();
    return !options.facebookSharing() || !options.facebookSharingProgramFinish();
}

void ProgramController::showSocialActionSheet()
{
    // What is shown is remembered, so the button indexes are read by the sheet as it was built,
    // even if an option changes meanwhile.
    m_socialFacebookShown = facebookSharingAvailable();
    m_socialTwitterShown = twitterSharingAvailable();
    m_socialSheet = std::make_shared<UI::ActionSheet>(localized("SocialPartTitle"), this);
    if (m_socialFacebookShown)
        m_socialSheet->addButtonWithTitle(localized("ShareViaFacebook"));
    if (m_socialTwitterShown)
        m_socialSheet->addButtonWithTitle(localized("ShareViaTwitter"));
    int cancel = m_socialSheet->addButtonWithTitle(localized("CancelButtonTitle"));
    m_socialSheet->setDestructiveButtonIndex(cancel);
    m_socialSheet->showInView(view().get());
}

void ProgramController::clickedButtonAtIndex(UI::ActionSheet& sheet, int buttonIndex)
{
    // A sheet closed without a button chose nothing; mapping its index would pick a network.
    if (buttonIndex < 0 || buttonIndex >= sheet.numberOfButtons())
        return;
    // Turns the button's place into a fixed number: 0 Facebook, 1 Twitter, 2 Cancel. With Facebook
    // alone, Cancel is button 1 and becomes 2; with Twitter alone, button 0 becomes 1 and button 1
    // becomes 2.
    int index = buttonIndex;
    if (!m_socialFacebookShown)
        index += 1;
    if (index > 0 && !m_socialTwitterShown)
        index += 1;
    switch (index) {
    case 0:
        // The destructor drops this call if the screen goes away during the delay.
        Foundation::RunLoop::main().performAfterDelay(0.5, [weak = weakSelf()] {
            if (auto self = weak.lock())
                self->shareViaFacebook();
        }, &m_performTarget);
        break;
    case 1:
        shareViaTwitter();
        break;
    default:
        popScreen();
        break;
    }
}

void ProgramController::didDismissWithButtonIndex(UI::ActionSheet&, int) { }

// Chooses between two texts: the minutes practiced, about once in twelve times or when there is no
// link, and otherwise the plain text with the link. If the minutes text is missing, the plain one
// is tried. With neither, nothing is posted.
void ProgramController::shareViaFacebook()
{
    auto& services = PracticeServices::shared();
    // The plain practice messages end with the application's short link; without one they would
    // end on a colon, so the practice's minutes are told instead.
    auto link = Foundation::Settings::string("ApplicationShortLink");
    std::string text;
    if (link.empty() || std::rand() % 12 == 0) {
        auto format = services.facebookMessageWithKey("training_duration");
        // Whole minutes only: 125 seconds are told as 2.
        if (!format.empty())
            text = Foundation::Formatter::format(format, int64_t(m_duration / 60));
    }
    if (text.empty() && !link.empty()) {
        auto format = services.facebookMessageWithKey("training");
        if (!format.empty())
            text = Foundation::Formatter::format(format, link);
    }
    if (text.empty())
        return;
    services.streamPublishWithMessage(text, *this);
}

// Has one text only, filled with the application's name, the whole minutes and their unit in that
// order. Without it nothing is posted.
void ProgramController::shareViaTwitter()
{
    auto& services = PracticeServices::shared();
    auto format = services.twitterMessageWithKey("training_duration");
    if (format.empty())
        return;
    auto text = Foundation::Formatter::format(format, localized("ZELVOHD_APP_NAME"), int64_t(m_duration / 60), localized("MinutesCutted"));
    services.updateWithMessage(text, *this);
}

// The posting form calls this when it is done: its popover closes and the practice screen is left,
// which ends the way from the finish dialog.
void ProgramController::shouldDismissFacebookController()
{
    if (m_activePopoverController)
        m_activePopoverController->dismissPopoverAnimated(true);
    m_activePopoverController = nullptr;
    PracticeServices::shared().passCheckpoint("Share via Facebook");
    popScreen();
}

void ProgramController::shouldDismissTwitterController()
{
    if (m_activePopoverController)
        m_activePopoverController->dismissPopoverAnimated(true);
    m_activePopoverController = nullptr;
    PracticeServices::shared().passCheckpoint("Share via Twitter");
    popScreen();
}
