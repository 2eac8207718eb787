#pragma once

#include <media/MoviePlayer.h>
#include <ui/MoviePlayerView.h>
#include <ui/View.h>

#include <memory>
#include <string>

// A movie player with the view it shows in: the media layer's player (none when the file cannot
// be opened, and then nothing plays) drawing its frames into a movie view over a background view.
// With autoplay on (the default) it starts on the run loop's next turn.
class MoviePlayerController {
public:
    explicit MoviePlayerController(std::string const& path);
    ~MoviePlayerController();
    MoviePlayerController(MoviePlayerController const&) = delete;
    MoviePlayerController& operator=(MoviePlayerController const&) = delete;

    Media::MoviePlayer* player() const { return m_player.get(); }
    // The media layer's notifications name this object as their sender.
    void const* notificationSender() const { return m_player.get(); }

    std::shared_ptr<UI::View> const& view() const { return m_view; }
    std::shared_ptr<UI::View> const& backgroundView() const { return m_backgroundView; }
    UI::MoviePlayerView& movieView() const { return *m_movieView; }

    void play();
    void stop();
    void pause();
    double duration() const;
    UI::Size naturalSize() const;

    bool shouldAutoplay() const { return m_shouldAutoplay; }
    void setShouldAutoplay(bool autoplay) { m_shouldAutoplay = autoplay; }
    bool isFullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
    bool useApplicationAudioSession() const { return m_useApplicationAudioSession; }
    void setUseApplicationAudioSession(bool use) { m_useApplicationAudioSession = use; }
    void setControlsVisible(bool visible);
    void setScalingMode(UI::View::ContentMode mode);

private:
    std::unique_ptr<Media::MoviePlayer> m_player;
    std::shared_ptr<UI::View> m_view;
    std::shared_ptr<UI::View> m_backgroundView;
    std::shared_ptr<UI::MoviePlayerView> m_movieView;
    bool m_shouldAutoplay { true };
    bool m_fullscreen { false };
    bool m_useApplicationAudioSession { true };
};
