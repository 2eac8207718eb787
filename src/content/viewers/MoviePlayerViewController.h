#pragma once

#include "MoviePlayerController.h"

#include <ui/ViewController.h>

#include <memory>
#include <string>

// A screen that shows one movie player filling its view.
class MoviePlayerViewController : public UI::ViewController {
public:
    explicit MoviePlayerViewController(std::string const& contentPath);
    std::string className() const override { return "MoviePlayerViewController"; }

    MoviePlayerController& moviePlayer() const { return *m_moviePlayer; }
    void loadView() override;
    // A movie turns with the device unless a screen says otherwise.
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

protected:
    // A touch ended somewhere on the screen.
    virtual void touchesEndedOnScreen() { }

private:
    std::unique_ptr<MoviePlayerController> m_moviePlayer;
};
