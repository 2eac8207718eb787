/*
 * Shows a movie under a panel with a countdown and a Done button. The constructor builds the
 * controls, loadView() attaches them and subscribes to the player's notifications, and
 * viewWillAppear() places them. Once the movie's length is known the countdown starts, and a
 * one-second timer updates the label. The end of the movie and the Done button both stop the timer
 * and then tell the delegate. Starting and stopping the countdown also switch the application's
 * idle timer off and on, so the two must stay paired.
 */
#include "AsanaCustomMoviePlayer.h"

#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <media/MoviePlayer.h>
#include <ui/Application.h>
#include <ui/Font.h>

#include <algorithm>
#include <cmath>

AsanaCustomMoviePlayer::AsanaCustomMoviePlayer(std::string const& contentPath)
    : MoviePlayerViewController(contentPath)
{
    m_topImageView = std::make_shared<UI::ImageView>(UI::Image::imageNamed("moviePlayer_top_panel.png"));
    m_topImageView->setUserInteractionEnabled(true);

    m_timeLabel = std::make_shared<UI::Label>();
    m_timeLabel->setBackgroundColor(UI::Color::clear());
    m_timeLabel->setFont(UI::Font::boldSystemFont(23));
    m_timeLabel->setTextColor(UI::Color::rgb255(246, 149, 46));
    m_timeLabel->setTextAlignment(UI::TextAlignment::Center);
    m_timeLabel->setShadow(UI::Color::black(), { 0, -1 });
    // Our bold face runs wider than the one the countdown's 60 points were made for.
    m_timeLabel->setAdjustsFontSizeToFitWidth(true);
    m_timeLabel->setMinimumFontSize(14);

    m_doneButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    m_doneButton->setAutoresizingMask(UI::View::FlexibleTopMargin);
    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_program_highlighted.png");
    // The height comes from the picture; without it the button has no height, but the screen still
    // works.
    m_doneButton->setFrame({ 0, 0, 71, normal ? normal->size().height : 0 });
    if (normal)
        m_doneButton->setBackgroundImage(normal->stretchableImage(10, 0), UI::Control::Normal);
    if (highlighted)
        m_doneButton->setBackgroundImage(highlighted->stretchableImage(10, 0), UI::Control::Highlighted);
    m_doneButton->setTitle(Foundation::Strings::localized("DoneButtonTitle", "Localizable"));
    m_doneButton->setTitleColor(UI::Color::white());
    m_doneButton->setTitleShadowColor(UI::Color::gray());
    m_doneButton->titleLabel().setFont(UI::Font::boldSystemFont(16));
    m_doneButton->titleLabel().setShadow(UI::Color::gray(), { 0, -1 });
    // The handler holds a bare pointer to this object, so the button must not be used after the
    // player is gone.
    m_doneButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { doneButtonTapped(); });
}

AsanaCustomMoviePlayer::~AsanaCustomMoviePlayer()
{
    // Unsubscribes first, so that no notification reaches a player that is being taken down.
    m_observers.clear();
    // Only a running countdown is stopped: stopTimer() also turns the application's idle timer on,
    // which this player should leave alone if it did not turn it off.
    if (m_timer)
        stopTimer();
}

void AsanaCustomMoviePlayer::loadView()
{
    // The base class goes first, since the lines below use the view and the movie player.
    MoviePlayerViewController::loadView();
    moviePlayer().setScalingMode(UI::View::ContentMode::ScaleAspectFit);
    view()->addSubview(m_topImageView);
    m_topImageView->addSubview(m_timeLabel);
    m_topImageView->addSubview(m_doneButton);

    auto& center = Foundation::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(Media::MoviePlayerPlaybackDidFinishNotification,
        [this](Foundation::Notification const&) { moviePlayerPlaybackDidFinish(); }));
    m_observers.push_back(center.addObserver(Media::MoviePlayerDurationAvailableNotification,
        [this](Foundation::Notification const&) { moviePlayerDurationDidDetermine(); }));
}

void AsanaCustomMoviePlayer::viewWillAppear(bool animated)
{
    MoviePlayerViewController::viewWillAppear(animated);
    auto panel = m_topImageView->image();
    // The panel takes the size of its picture, or none if the picture is missing. Button and label
    // are its subviews, so their positions below count from its corner.
    m_topImageView->setFrame({ { 0, 20 }, panel ? panel->size() : UI::Size {} });
    m_doneButton->setCenter({ 42, 26 });
    m_timeLabel->setFrame({ 130, 27, 60, 20 });
}

bool AsanaCustomMoviePlayer::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return UI::isPortrait(orientation);
}

void AsanaCustomMoviePlayer::moviePlayerDurationDidDetermine()
{
    // A breathing exercise keeps the length its creator set; a pose counts down its movie.
    if (!(m_asanaDelegate && m_asanaDelegate->isBreathingAsana())) {
        double seconds = moviePlayer().duration();
        // An unknown length may come as a value that is not finite, which must not be converted to
        // int. Fractions are cut off: 95.7 seconds become 95.
        m_duration = std::isfinite(seconds) && seconds > 0 ? int(seconds) : 0;
    }
    startTimer();
    updateTime();
}

// Starts the countdown from the full duration, also when one is already running.
void AsanaCustomMoviePlayer::startTimer()
{
    m_remainSeconds = m_duration;
    UI::Application::shared().setIdleTimerDisabled(true);
    // The old timer has to be stopped before it is replaced, or both would tick and the time would
    // run twice as fast.
    if (m_timer)
        m_timer->invalidate();
    m_timer = Foundation::RunLoop::main().scheduleTimer(1.0, true, [this](Foundation::Timer&) { timerFireMethod(); });
}

// Can be called again with no timer running, as when Done is tapped after the movie has ended; it
// then only turns the idle timer on.
void AsanaCustomMoviePlayer::stopTimer()
{
    UI::Application::shared().setIdleTimerDisabled(false);
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void AsanaCustomMoviePlayer::timerFireMethod()
{
    // The timer repeats until it is stopped, so the count is held at 0 if the movie runs longer
    // than the countdown.
    m_remainSeconds = std::max(0, m_remainSeconds - 1);
    updateTime();
}

void AsanaCustomMoviePlayer::updateTime()
{
    // Minutes and seconds with two digits each: 125 seconds show as 02:05.
    m_timeLabel->setText(Foundation::Formatter::format("%.2d:%.2d", Foundation::Array { m_remainSeconds / 60, m_remainSeconds % 60 }));
}

void AsanaCustomMoviePlayer::doneButtonTapped()
{
    moviePlayer().stop();
    stopTimer();
    // The delegate is called last, with the movie and timer already stopped, so it may close this
    // screen.
    if (m_asanaDelegate)
        m_asanaDelegate->doneButtonTapped();
}

void AsanaCustomMoviePlayer::moviePlayerPlaybackDidFinish()
{
    stopTimer();
    if (m_asanaDelegate)
        m_asanaDelegate->movieFinished();
}
