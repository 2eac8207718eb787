/*
 * Funnels the ways a viewing can end into finishViewing, which tells the delegate once per
 * appearance. The flag behind this is cleared in viewWillAppear, so the same controller can be
 * shown and report again. The base class builds the player and its view; this one lays a button
 * over them.
 */
#include "MovieController.h"

#include "ViewerCloseButton.h"

#include <cmath>

MovieController::MovieController(std::string const& contentPath)
    : MoviePlayerViewController(contentPath)
{
}

MovieController::~MovieController()
{
    // Also withdraws an autoplay still waiting on the run loop.
    moviePlayer().stop();
}

void MovieController::loadView()
{
    MoviePlayerViewController::loadView();
    // Needs the view the base class has just loaded; added last, the button lies over the movie.
    m_closeButton = makeViewerCloseButton(view()->bounds(), [this] { finishViewing(); });
    view()->addSubview(m_closeButton);
}

void MovieController::viewWillAppear(bool animated)
{
    MoviePlayerViewController::viewWillAppear(animated);
    m_finished = false;
}

void MovieController::viewDidAppear(bool animated)
{
    MoviePlayerViewController::viewDidAppear(animated);
    moviePlayer().backgroundView()->setBackgroundColor(UI::Color::white());
}

void MovieController::viewWillDisappear(bool animated)
{
    MoviePlayerViewController::viewWillDisappear(animated);
    finishViewing();
}

bool MovieController::dismissalRequested(DismissRequest)
{
    finishViewing();
    return true;
}

void MovieController::touchesEndedOnScreen()
{
    finishViewing();
}

void MovieController::moviePlayerPlaybackDidFinish()
{
    finishViewing();
}

void MovieController::moviePlayerNaruralSizeAvailable()
{
    auto natural = moviePlayer().naturalSize();
    // Seven tenths of the natural size, cut to whole points: 405 x 305 gives 283 x 213.
    UI::Size size { std::trunc(natural.width * 0.7), std::trunc(natural.height * 0.7) };
    auto bounds = view()->bounds();
    auto& movie = *moviePlayer().view();
    movie.setFrame({ { 0, 0 }, size });
    movie.setCenter({ bounds.midX(), bounds.midY() });
}

void MovieController::finishViewing()
{
    if (m_finished)
        return;
    // Set before the delegate is told, so a dismissal inside the callback that comes back through
    // viewWillDisappear returns early.
    m_finished = true;
    // The delegate dismisses and may drop this screen while it is told.
    auto self = weak_from_this().lock();
    if (m_delegate)
        m_delegate->didFinishPlaybackInMovieController(*this);
}
