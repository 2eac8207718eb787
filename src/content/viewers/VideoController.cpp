/*
 * Plays one movie and reports both its end and a tap on the screen through tellDelegate. The
 * constructor creates and configures the player, loadView builds a root view that passes on
 * touches, and viewDidLoad places the player's view on that root.
 */
#include "VideoController.h"

#include "TouchReportingView.h"

#include <media/MoviePlayer.h>
#include <ui/Application.h>

VideoController::VideoController(std::string const& path)
    : m_path(path)
{
    m_finishObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        Media::MoviePlayerPlaybackDidFinishNotification, [this](Foundation::Notification const&) { moviePlayerPlaybackDidFinish(); });
    m_moviePlayerController = std::make_unique<MoviePlayerController>(path);
    m_moviePlayerController->setUseApplicationAudioSession(false);
    m_moviePlayerController->setControlsVisible(false);
    m_moviePlayerController->setShouldAutoplay(true);
}

VideoController::~VideoController()
{
    // The observer goes first: a finish notification sent during stop() would otherwise call into
    // a controller that is being destroyed.
    m_finishObserver = {};
    m_moviePlayerController->stop();
}

void VideoController::loadView()
{
    auto root = std::make_shared<TouchReportingView>(UI::Application::shared().applicationFrame());
    root->setAutoresizingMask(UI::View::FlexibleSize);
    root->setBackgroundColor(UI::Color::white());
    root->onTouchEnded = [this] { touchesEndedOnScreen(); };
    setView(root);
}

void VideoController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    auto bounds = view()->bounds();
    auto movie = m_moviePlayerController->view();
    // Centres the movie: in bounds of 768 x 1024 its origin is (159, 287).
    movie->setFrame({ (bounds.width() - 450) / 2, (bounds.height() - 450) / 2, 450, 450 });
    movie->setAutoresizingMask(UI::View::FlexibleMargins);
    m_moviePlayerController->backgroundView()->setFrame(movie->bounds());
    m_moviePlayerController->movieView().setFrame(movie->bounds());
    view()->addSubview(movie);
}

void VideoController::touchesEndedOnScreen()
{
    // A touch counts only while the movie's view is in a view hierarchy.
    if (m_moviePlayerController->view()->superview())
        tellDelegate();
}

void VideoController::moviePlayerPlaybackDidFinish()
{
    tellDelegate();
}

void VideoController::tellDelegate()
{
    // Keeps the controller alive until the call returns, as the delegate may drop its last owner.
    auto self = weak_from_this().lock();
    if (m_delegate)
        m_delegate->didFinishPlaybackInVideoController(*this);
}
