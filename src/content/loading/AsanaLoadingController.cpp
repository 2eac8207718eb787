/*
 * Puts one asana on the info view, fetches what it lacks and answers taps on its tiles. showAsana
 * sets the view before it starts the downloads, because the actions run at their end ask the view
 * which asana is shown. A background fetch only leaves a file on disk or prepares the voice
 * player, while a tap on a missing video or voice fetches it in the foreground and ends in
 * startVideo or startAudio. The mute button itself holds the mute state, selected meaning silent.
 */
#include "AsanaLoadingController.h"

#include <Asana.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/FileSystem.h>
#include <ui/NavigationController.h>

#include <set>

namespace {

// False for an absent path as well as for a file on disk, so a caller that gets true may
// dereference the path.
bool missing(std::optional<std::string> const& path)
{
    return path && !Foundation::FileSystem::exists(*path);
}

}

AsanaLoadingController::AsanaLoadingController()
    : m_asanaInfoView(std::make_shared<AsanaInfoView>())
{
    m_asanaInfoView->setDelegate(this);
}

AsanaLoadingController::~AsanaLoadingController()
{
    // The view is shared through asanaInfoView() and may outlive this screen, so it must not keep
    // the pointer.
    m_asanaInfoView->setDelegate(nullptr);
}

std::shared_ptr<Asana> AsanaLoadingController::shownAsana() const
{
    return m_asanaInfoView->asana();
}

bool AsanaLoadingController::usesBreathingVideo(Asana const& asana)
{
    // No breath count is read as 0 and gives the ordinary video; a count of 1 already gives the
    // breathing one.
    return asana.breathCount().value_or(0) >= 1;
}

void AsanaLoadingController::showAsana(std::shared_ptr<Asana> const& asana)
{
    m_asanaInfoView->setAsana(asana);
    // Makes updateVoicePlayer load the new asana's voice; left true, the player would keep the
    // previous one.
    m_voiceReady = false;
    auto& mute = m_asanaInfoView->muteButton();
    // An own asana has no mute button, even with voice enabled. Otherwise the button shows when
    // voice is enabled or the asana has a voice.
    if (asana && asana->isOwnAsana())
        mute.setHidden(true);
    else
        mute.setHidden(!(m_voiceEnabled || (asana && asana->voice())));
    mute.setSelected(true);
    ZelvoMediaPlayer::player().stopAsanaVoice();
    downloadContentForAsana(asana);
}

void AsanaLoadingController::downloadContentForAsana(std::shared_ptr<Asana> const& asana)
{
    // Runs for a null asana too. It drops the previous asana's actions, so none of them can run
    // against the new one.
    cancelDownloads();
    if (!asana)
        return;
    std::weak_ptr<void> target = shared_from_this();

    std::vector<std::shared_ptr<DownloadItem>> pictures;
    std::set<std::string> listed;
    for (auto const& name : asana->imagesToDownload().value_or(std::vector<std::string>())) {
        auto local = asana->localPathForImageWithName(name);
        auto server = asana->serverPathForImageWithName(name);
        // Two names that lead to the same local path make one item. The insert comes last, so a
        // name without a server path does not claim the local path for itself.
        if (local && server && listed.insert(*local).second)
            pictures.push_back(DownloadItem::ItemWithLocalPath(*local, *server));
    }
    if (!pictures.empty()) {
        startDownloadTask(DownloadTask::taskWithItems(std::move(pictures), DownloadTask::Urgent), false, target,
            [this] { updateAsana(); }, [this](std::optional<Net::Error> const& error) { loadingError(error); }, {});
    }

    // A voice file already on disk is not loaded here; the first tap on the mute button sets the
    // player up.
    if (m_voiceEnabled && asana->voice() && !m_voiceReady && missing(asana->voicePath())) {
        if (auto server = asana->voiceServerPath())
            downloadVoiceWithLocalPath(*asana->voicePath(), *server, false);
    }

    if (m_videoEnabled) {
        // With a count of 5 and a breathing video, that one is fetched; with a count of 5 and
        // none, the ordinary video is, if the asana has one. With neither, path is empty and
        // nothing starts.
        bool breathing = asana->breathingVideo() && asana->breathCount().value_or(0) >= 1;
        auto path = breathing ? asana->breathingVideoPath() : (asana->video() ? asana->videoPath() : std::nullopt);
        auto server = breathing ? asana->breathingVideoServerPath() : asana->videoServerPath();
        if (missing(path) && server)
            downloadVideoWithLocalPath(*path, *server, false);
    }
}

void AsanaLoadingController::fetchOne(std::string const& localPath, std::string const& serverPath, bool inForeground, bool isVideo)
{
    // The actions capture a bare this; the weak target is what stops them from running after the
    // screen is gone. The screen must already be owned by a shared_ptr here.
    std::weak_ptr<void> target = shared_from_this();
    auto task = DownloadTask::taskWithItem(DownloadItem::ItemWithLocalPath(localPath, serverPath),
        inForeground ? DownloadTask::Urgent : DownloadTask::BackgroundContent);
    if (inForeground) {
        startDownloadTask(task, true, target, isVideo ? std::function<void()>([this] { startVideo(); }) : std::function<void()>([this] { startAudio(); }),
            [this](std::optional<Net::Error> const& error) { loadingError(error); }, [this] { loadingCanceled(); });
    } else if (isVideo) {
        // Needs no action: a tap on the video tile looks for the file on disk. A failed background
        // fetch is silent, and the tap then fetches again in the foreground.
        startDownloadTask(task, false, target, {}, {}, {});
    } else {
        // Prepares the player without touching the mute button, so a voice that arrives in the
        // background does not start to play.
        startDownloadTask(task, false, target, [this] { updateVoicePlayer(); }, {}, {});
    }
}

void AsanaLoadingController::downloadVideoWithLocalPath(std::string const& localPath, std::string const& serverPath, bool inForeground)
{
    fetchOne(localPath, serverPath, inForeground, true);
}

void AsanaLoadingController::downloadVoiceWithLocalPath(std::string const& localPath, std::string const& serverPath, bool inForeground)
{
    fetchOne(localPath, serverPath, inForeground, false);
}

void AsanaLoadingController::updateAsana()
{
    m_asanaInfoView->update();
}

void AsanaLoadingController::startVideo()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
    auto asana = shownAsana();
    if (!asana)
        return;
    auto path = usesBreathingVideo(*asana) ? asana->breathingVideoPath() : asana->videoPath();
    if (path)
        presentVideoControllerWithFilePath(*path);
}

void AsanaLoadingController::presentVideoControllerWithFilePath(std::string const& path)
{
    // Ignores further requests until didFinishPlaybackInMovieController clears the flag, so two
    // quick taps open one player.
    if (m_isVideoPresented)
        return;
    m_isVideoPresented = true;
    auto movie = std::make_shared<MovieController>(path);
    movie->setDelegate(this);
    movie->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    movie->setModalTransitionStyle(UI::ViewController::ModalTransitionStyle::CrossDissolve);
    auto& player = movie->moviePlayer();
    player.setFullscreen(false);
    player.setShouldAutoplay(true);
    player.setControlsVisible(false);
    player.setScalingMode(UI::View::ContentMode::ScaleAspectFit);
    if (auto const& background = player.backgroundView())
        background->setBackgroundColor(UI::Color::clear());
    presentModalViewController(movie, true);
}

void AsanaLoadingController::didFinishPlaybackInMovieController(MovieController&)
{
    dismissModalViewControllerAnimated(true);
    m_isVideoPresented = false;
}

void AsanaLoadingController::presentImageControllerWithFilePath(std::string const& path)
{
    auto image = std::make_shared<ImageController>(path);
    image->setDelegate(this);
    image->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    image->setModalTransitionStyle(UI::ViewController::ModalTransitionStyle::CrossDissolve);
    presentModalViewController(image, true);
}

void AsanaLoadingController::didTouchInImageController(ImageController&)
{
    dismissModalViewControllerAnimated(true);
}

void AsanaLoadingController::didTouchPhotoInAsanaInfo(AsanaInfoView&)
{
    if (auto asana = shownAsana(); asana && asana->photoPath())
        presentImageControllerWithFilePath(*asana->photoPath());
}

void AsanaLoadingController::didTouchMuscleInAsanaInfo(AsanaInfoView&)
{
    if (auto asana = shownAsana(); asana && asana->musclePath())
        presentImageControllerWithFilePath(*asana->musclePath());
}

void AsanaLoadingController::didTouchVideoInAsanaInfo(AsanaInfoView&)
{
    ZelvoMediaPlayer::player().stopAsanaVoice();
    // Keeps the button in step with the voice just stopped; the next tap on it then plays instead
    // of pausing.
    m_asanaInfoView->muteButton().setSelected(true);
    auto asana = shownAsana();
    if (!asana)
        return;
    bool breathing = usesBreathingVideo(*asana);
    auto path = breathing ? asana->breathingVideoPath() : asana->videoPath();
    auto server = breathing ? asana->breathingVideoServerPath() : asana->videoServerPath();
    if (!path)
        return;
    // A missing video is fetched behind the overlay, and startVideo then picks its path by the
    // same breath count rule. Without a server path the tap does nothing more.
    if (Foundation::FileSystem::exists(*path))
        presentVideoControllerWithFilePath(*path);
    else if (server)
        downloadVideoWithLocalPath(*path, *server, true);
}

void AsanaLoadingController::updateVoicePlayer()
{
    // Sets the player up once for each showAsana, so later mute taps pause and resume the same
    // voice.
    if (m_voiceReady)
        return;
    auto asana = shownAsana();
    ZelvoMediaPlayer::player().setupAsanaVoicePlayerWithFilePath(asana ? asana->voicePath() : std::nullopt);
    m_voiceReady = true;
}

void AsanaLoadingController::updateVolume()
{
    if (m_asanaInfoView->muteButton().isSelected())
        ZelvoMediaPlayer::player().pauseAsanaVoice();
    else
        ZelvoMediaPlayer::player().playAsanaVoice();
}

void AsanaLoadingController::startAudio()
{
    // The order matters: the player needs its file before it plays, and updateVolume reads the
    // button, which must be unselected by then.
    updateVoicePlayer();
    m_asanaInfoView->muteButton().setSelected(false);
    updateVolume();
}

void AsanaLoadingController::didTouchMuteButtonInAsanaInfo(AsanaInfoView&)
{
    ZelvoMediaPlayer::player().playTap();
    auto asana = shownAsana();
    if (!asana)
        return;
    auto path = asana->voicePath();
    if (path && Foundation::FileSystem::exists(*path)) {
        updateVoicePlayer();
        auto& mute = m_asanaInfoView->muteButton();
        // showAsana leaves the button selected, so the first tap clears it and plays, and the
        // second selects it and pauses. When the voice must be fetched first, the button stays
        // selected until startAudio clears it.
        mute.setSelected(!mute.isSelected());
        updateVolume();
    } else if (path) {
        if (auto server = asana->voiceServerPath())
            downloadVoiceWithLocalPath(*path, *server, true);
    }
}
