#pragma once

#include "MoviePlayerViewController.h"

#include <ui/Button.h>

class MovieController;

// The name is the one the presenting screens implement.
class VideoConrollerDelegate {
public:
    virtual ~VideoConrollerDelegate() = default;
    virtual void didFinishPlaybackInMovieController(MovieController&) { }
};

// Plays an asana video with a Close button; a tap (the button's among them), Escape, a touch beside
// it when it is shown as a sheet, or the screen going away, tells the delegate that the viewer is
// done. It never closes itself: the presenter dismisses it in the callback.
class MovieController final : public MoviePlayerViewController {
public:
    explicit MovieController(std::string const& contentPath);
    ~MovieController() override;
    std::string className() const override { return "MovieController"; }

    VideoConrollerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VideoConrollerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool dismissalRequested(DismissRequest) override;
    // Null until the view is loaded.
    UI::Button* closeButton() const { return m_closeButton.get(); }

    // Handlers that nothing registers by default.
    void moviePlayerPlaybackDidFinish();
    void moviePlayerNaruralSizeAvailable();

protected:
    void touchesEndedOnScreen() override;

private:
    void finishViewing();

    std::shared_ptr<UI::Button> m_closeButton;
    VideoConrollerDelegate* m_delegate { nullptr };
    // One viewing ends once: the tap that closes the viewer and its disappearing are one end.
    bool m_finished { false };
};
