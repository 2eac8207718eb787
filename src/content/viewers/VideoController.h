/*
 * Declares the movie screen and the delegate it reports to. The screen owns its player, while the
 * delegate is a raw pointer that must outlive the screen or be cleared with setDelegate(nullptr).
 */
#pragma once

#include "MoviePlayerController.h"

#include <foundation/NotificationCenter.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>

class VideoController;

class VideoControllerDelegate {
public:
    virtual ~VideoControllerDelegate() = default;
    // Told for a tap as well as for the end of the movie, without being able to tell which.
    // Nothing limits it to one call per screen, so an implementation must bear being told again.
    virtual void didFinishPlaybackInVideoController(VideoController&) { }
};

// A 450 x 450 movie in the middle of the screen that starts by itself and tells its delegate when
// it ends or is tapped.
class VideoController final : public UI::ViewController {
public:
    explicit VideoController(std::string const& path);
    ~VideoController() override;
    std::string className() const override { return "VideoController"; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    std::string const& path() const { return m_path; }
    // The reference is good only as long as this screen lives.
    MoviePlayerController& moviePlayerController() const { return *m_moviePlayerController; }
    VideoControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VideoControllerDelegate* delegate) { m_delegate = delegate; }

    void moviePlayerPlaybackDidFinish();
    void moviePlayerLoadStateDidChange() { }
    void moviePlayerNaruralSizeAvailable() { }

private:
    void touchesEndedOnScreen();
    void tellDelegate();

    std::string m_path;
    std::unique_ptr<MoviePlayerController> m_moviePlayerController;
    VideoControllerDelegate* m_delegate { nullptr };
    // Capturing this in the observer is sound only while the token is cleared before the rest is
    // torn down, as the destructor does.
    Foundation::ObserverToken m_finishObserver;
};
