/*
 * Owns the player from construction, so it can be set up before the view loads, and puts its view
 * into a root that passes ended touches to a virtual handler.
 */
#include "MoviePlayerViewController.h"

#include "TouchReportingView.h"

#include <ui/Application.h>

MoviePlayerViewController::MoviePlayerViewController(std::string const& contentPath)
    : m_moviePlayer(std::make_unique<MoviePlayerController>(contentPath))
{
}

void MoviePlayerViewController::loadView()
{
    auto root = std::make_shared<TouchReportingView>(UI::Application::shared().applicationFrame());
    root->setAutoresizingMask(UI::View::FlexibleSize);
    root->setBackgroundColor(UI::Color::black());
    root->onTouchEnded = [this] { touchesEndedOnScreen(); };
    auto movie = m_moviePlayer->view();
    movie->setFrame(root->bounds());
    movie->setAutoresizingMask(UI::View::FlexibleSize);
    // Both inner views take the movie view's bounds, so its frame has to be set first.
    m_moviePlayer->backgroundView()->setFrame(movie->bounds());
    m_moviePlayer->movieView().setFrame(movie->bounds());
    root->addSubview(movie);
    setView(root);
}
