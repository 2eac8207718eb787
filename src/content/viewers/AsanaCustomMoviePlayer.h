/*
 * Declares a movie screen that counts down the seconds left and reports to a delegate when the
 * movie ends or Done is tapped.
 */
#pragma once

#include "AsanaMoviePlayerDelegate.h"
#include "MoviePlayerViewController.h"

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

// A movie screen with a top panel, a Done button and a countdown of the seconds left. While the
// countdown runs the device does not dim or lock.
class AsanaCustomMoviePlayer final : public MoviePlayerViewController {
public:
    explicit AsanaCustomMoviePlayer(std::string const& contentPath);
    ~AsanaCustomMoviePlayer() override;
    std::string className() const override { return "AsanaCustomMoviePlayer"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    int duration() const { return m_duration; }
    // Does not touch a countdown already running; startTimer() takes the value over. For a
    // breathing exercise it must be set before the movie's length becomes known, and for other
    // movies that length replaces it.
    void setDuration(int seconds) { m_duration = seconds; }
    int remainSeconds() const { return m_remainSeconds; }
    AsanaMoviePlayerDelegate* asanaDelegate() const { return m_asanaDelegate; }
    // The delegate is not owned: it must outlive the player or be set to null before it goes. Null
    // is allowed and means that nobody is told.
    void setAsanaDelegate(AsanaMoviePlayerDelegate* delegate) { m_asanaDelegate = delegate; }

    UI::ImageView& topImageView() const { return *m_topImageView; }
    UI::Label& timeLabel() const { return *m_timeLabel; }
    UI::Button& doneButton() const { return *m_doneButton; }
    // Null while no countdown is running.
    Foundation::Timer* timer() const { return m_timer.get(); }

    void startTimer();
    void stopTimer();
    void updateTime();
    void doneButtonTapped();

    void moviePlayerLoadStateDidChange() { }
    void moviePlayerPlaybackDidFinish();
    void moviePlayerDurationDidDetermine();

private:
    void timerFireMethod();

    std::shared_ptr<UI::ImageView> m_topImageView;
    std::shared_ptr<UI::Label> m_timeLabel;
    std::shared_ptr<UI::Button> m_doneButton;
    std::shared_ptr<Foundation::Timer> m_timer;
    // Set from m_duration when the countdown starts, then lowered once a second, never below 0.
    int m_remainSeconds { 0 };
    int m_duration { 0 };
    AsanaMoviePlayerDelegate* m_asanaDelegate { nullptr };
    // Held for as long as the player listens; the destructor clears them before anything else.
    std::vector<Foundation::ObserverToken> m_observers;
};
