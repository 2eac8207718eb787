/*
 * Ties a media player to the view that draws it. Frames arrive through a callback and become
 * images for the movie view, while play, pause and stop drive the player first and then pass the
 * playing state on to that view. Without a player these calls leave the view alone, and duration
 * and size are zero.
 */
#include "MoviePlayerController.h"

#include <foundation/RunLoop.h>
#include <media/VideoFrameImage.h>
#include <ui/Image.h>

MoviePlayerController::MoviePlayerController(std::string const& path)
    : m_player(Media::MoviePlayer::create(path))
    , m_view(std::make_shared<UI::View>())
    , m_backgroundView(std::make_shared<UI::View>())
    , m_movieView(std::make_shared<UI::MoviePlayerView>())
{
    m_view->setBackgroundColor(UI::Color::black());
    m_backgroundView->setAutoresizingMask(UI::View::FlexibleSize);
    m_backgroundView->setBackgroundColor(UI::Color::black());
    m_movieView->setAutoresizingMask(UI::View::FlexibleSize);
    m_view->addSubview(m_backgroundView);
    m_view->addSubview(m_movieView);
    if (m_player) {
        // Held weakly, so the frame callback does not keep the movie view alive.
        std::weak_ptr<UI::MoviePlayerView> movieView = m_movieView;
        m_player->setFrameCallback([movieView](Media::VideoFrame const& frame) {
            if (auto view = movieView.lock())
                view->setFrameImage(Media::imageOfFrame(frame));
        });
        // Gives the view a picture before playback starts, if the player already has one.
        if (auto first = m_player->currentFrame())
            m_movieView->setFrameImage(Media::imageOfFrame(*first));
    }
    // The flag is read when this runs, not when it is queued, so the creator can still turn
    // autoplay off after construction.
    Foundation::RunLoop::main().performLater([this] {
        if (m_shouldAutoplay)
            play();
    }, this);
}

MoviePlayerController::~MoviePlayerController()
{
    // The queued autoplay holds a bare pointer to this object and must not outlive it.
    Foundation::RunLoop::main().cancelPerforms(this);
    if (m_player)
        m_player->setFrameCallback(nullptr);
}

void MoviePlayerController::play()
{
    if (!m_player)
        return;
    m_player->play();
    // Asks the player for its state, as the call to play may not have led to playback.
    m_movieView->setPlaying(m_player->playbackState() == Media::MoviePlaybackState::Playing);
}

void MoviePlayerController::pause()
{
    if (!m_player)
        return;
    m_player->pause();
    m_movieView->setPlaying(false);
}

void MoviePlayerController::stop()
{
    // Otherwise an autoplay still queued would start the movie again after the stop.
    Foundation::RunLoop::main().cancelPerforms(this);
    if (!m_player)
        return;
    m_player->stop();
    m_movieView->setPlaying(false);
}

double MoviePlayerController::duration() const
{
    return m_player ? m_player->duration() : 0;
}

UI::Size MoviePlayerController::naturalSize() const
{
    return m_player ? UI::Size { double(m_player->naturalWidth()), double(m_player->naturalHeight()) } : UI::Size {};
}

void MoviePlayerController::setControlsVisible(bool visible)
{
    m_movieView->setControlsVisible(visible);
}

void MoviePlayerController::setScalingMode(UI::View::ContentMode mode)
{
    m_movieView->setScalingMode(mode);
}
