/*
 * Runs a popover that shows an asana and plays its voice recording. When the view loads, a
 * recording already on disk is prepared at once and a missing one is fetched in the background.
 * The mute button starts selected, which means silent. Tapping it toggles the playback once the
 * player is ready, and before that fetches the recording in the foreground and plays it on
 * arrival.
 */
#include "AsanaInfoController.h"

#include <Asana.h>
#include <ZelvoMediaPlayer.h>
#include <download/DownloadItem.h>
#include <download/DownloadTask.h>
#include <foundation/FileSystem.h>
#include <ui/Button.h>

AsanaInfoController::AsanaInfoController(std::shared_ptr<Asana> asana, bool hideVoice)
    : m_asana(std::move(asana))
    , m_hideVoice(hideVoice)
{
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
    setContentSizeForViewInPopover({ 500, 300 });
    m_asanaInfoView = std::make_shared<AsanaBriefInfoView>();
    m_asanaInfoView->setDelegate(this);
    m_asanaInfoView->setAsana(m_asana);
    m_asanaInfoView->setAutoresizingMask(UI::View::FlexibleSize);
    m_asanaInfoView->muteButton().setHidden(true);
    m_asanaInfoView->muteButton().setSelected(true);
}

// Needs a shared_ptr that owns the controller already, so it cannot be used in the constructor.
std::weak_ptr<AsanaInfoController> AsanaInfoController::weakSelf()
{
    return std::static_pointer_cast<AsanaInfoController>(shared_from_this());
}

void AsanaInfoController::loadView()
{
    BaseLoadingController::loadView();
    auto size = contentSizeForViewInPopover();
    view()->setFrame({ 0, 0, size.width, size.height });
}

void AsanaInfoController::viewDidLoad()
{
    BaseLoadingController::viewDidLoad();
    auto size = contentSizeForViewInPopover();
    m_asanaInfoView->setFrame({ 10, 10, size.width - 20, size.height - 20 });
    contentView()->addSubview(m_asanaInfoView);
    // The loading view covers just the asana's texts and is added after them, so it lies on top.
    if (loadingView()) {
        loadingView()->setFrame(m_asanaInfoView->frame());
        contentView()->addSubview(loadingView());
    }
    // The fetch needs the screen to be shared, which it is only once it is shown.
    if (m_started || m_hideVoice || !m_asana || !m_asana->voice())
        return;
    // From here on a second viewDidLoad would not start another fetch.
    m_started = true;
    m_asanaInfoView->muteButton().setHidden(false);
    auto path = m_asana->voicePath();
    // A file on disk only gets its player prepared; the sound waits for a tap on the button.
    if (path && Foundation::FileSystem::exists(*path)) {
        updateVoicePlayer();
    } else if (auto server = m_asana->voiceServerPath(); path && server) {
        downloadVoiceWithLocalPath(*path, *server, false);
    }
}

void AsanaInfoController::viewWillDisappear(bool animated)
{
    BaseLoadingController::viewWillDisappear(animated);
    ZelvoMediaPlayer::player().stopAsanaVoice();
}

void AsanaInfoController::downloadVoiceWithLocalPath(std::string const& localPath, std::string const& serverPath, bool inForeground)
{
    // The callback holds the controller weakly, so a fetch that ends after the popover is gone
    // does nothing. A background fetch only prepares the player, while a foreground one was asked
    // for by a tap and therefore starts to play.
    auto task = DownloadTask::taskWithItem(DownloadItem::ItemWithLocalPath(localPath, serverPath),
        inForeground ? DownloadTask::Urgent : DownloadTask::BackgroundContent);
    auto weak = weakSelf();
    startDownloadTask(task, inForeground, weak, [weak, inForeground] {
            if (auto self = weak.lock()) {
                if (inForeground)
                    self->startAudio();
                else
                    self->updateVoicePlayer();
            }
        },
        nullptr, nullptr);
}

void AsanaInfoController::updateVoicePlayer()
{
    // Both kinds of fetch can end here; the flag lets only the first one set the player up.
    if (m_voiceReady || !m_asana)
        return;
    ZelvoMediaPlayer::player().setupAsanaVoicePlayerWithFilePath(m_asana->voicePath());
    m_voiceReady = true;
}

void AsanaInfoController::startAudio()
{
    updateVoicePlayer();
    // The button must be unselected first, because updateVolume reads its state to choose between
    // playing and pausing.
    m_asanaInfoView->muteButton().setSelected(false);
    updateVolume();
}

void AsanaInfoController::updateVolume()
{
    if (m_asanaInfoView->muteButton().isSelected())
        ZelvoMediaPlayer::player().pauseAsanaVoice();
    else
        ZelvoMediaPlayer::player().playAsanaVoice();
}

void AsanaInfoController::didTouchMuteButtonInAsanaBriefInfo(AsanaBriefInfoView&)
{
    ZelvoMediaPlayer::player().playTap();
    // Before the player is ready the button keeps its selected state; startAudio changes it when
    // the recording has come.
    if (m_voiceReady) {
        m_asanaInfoView->muteButton().setSelected(!m_asanaInfoView->muteButton().isSelected());
        updateVolume();
        return;
    }
    if (!m_asana)
        return;
    auto path = m_asana->voicePath();
    auto server = m_asana->voiceServerPath();
    if (path && server)
        downloadVoiceWithLocalPath(*path, *server, true);
}
