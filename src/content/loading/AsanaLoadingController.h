#pragma once

#include "BaseLoadingController.h"

#include <AsanaInfoView.h>
#include <ImageController.h>
#include <MovieController.h>

#include <memory>
#include <optional>
#include <string>

class Asana;

// The base of every screen that shows one asana in detail. Its info view shows the asana; whatever
// the asana still lacks is fetched through the loading base (pictures at once, voice and video in
// the background), its voice plays through the audio player, and taps on the tiles present the
// photo, the muscle picture or the video full screen, fetching a missing video or voice first behind
// the overlay. Subclasses lay the info view out, switch voice and video on and override the hooks.
class AsanaLoadingController : public BaseLoadingController,
                               public VideoConrollerDelegate,
                               public ImageControllerDelegate,
                               public AsanaInfoViewDelegate {
public:
    AsanaLoadingController();
    ~AsanaLoadingController() override;
    std::string className() const override { return "AsanaLoadingController"; }

    void showAsana(std::shared_ptr<Asana> const& asana);
    void downloadContentForAsana(std::shared_ptr<Asana> const& asana);
    void downloadVideoWithLocalPath(std::string const& localPath, std::string const& serverPath, bool inForeground);
    void downloadVoiceWithLocalPath(std::string const& localPath, std::string const& serverPath, bool inForeground);
    void updateAsana();
    void startVideo();
    void presentVideoControllerWithFilePath(std::string const& path);
    void presentImageControllerWithFilePath(std::string const& path);
    void startAudio();
    void updateVolume();
    void updateVoicePlayer();

    // Hooks: the failure and cancel actions of this screen's downloads; empty here.
    virtual void loadingError(std::optional<Net::Error> const&) { }
    virtual void loadingCanceled() { }

    void didFinishPlaybackInMovieController(MovieController& controller) override;
    void didTouchInImageController(ImageController& controller) override;
    void didTouchPhotoInAsanaInfo(AsanaInfoView& view) override;
    void didTouchVideoInAsanaInfo(AsanaInfoView& view) override;
    void didTouchMuscleInAsanaInfo(AsanaInfoView& view) override;
    void didTouchMuteButtonInAsanaInfo(AsanaInfoView& view) override;

    std::shared_ptr<AsanaInfoView> const& asanaInfoView() const { return m_asanaInfoView; }
    bool voiceEnabled() const { return m_voiceEnabled; }
    void setVoiceEnabled(bool enabled) { m_voiceEnabled = enabled; }
    bool videoEnabled() const { return m_videoEnabled; }
    void setVideoEnabled(bool enabled) { m_videoEnabled = enabled; }
    bool isVideoPresented() const { return m_isVideoPresented; }
    bool voiceReady() const { return m_voiceReady; }

private:
    std::shared_ptr<Asana> shownAsana() const;
    // The video a tap plays: the breathing video for a breath-counted asana, else the ordinary one.
    static bool usesBreathingVideo(Asana const& asana);
    void fetchOne(std::string const& localPath, std::string const& serverPath, bool inForeground, bool isVideo);

    std::shared_ptr<AsanaInfoView> m_asanaInfoView;
    bool m_voiceEnabled { false };
    bool m_videoEnabled { false };
    bool m_isVideoPresented { false };
    bool m_voiceReady { false };
};
