/*
 * Asks the delegate at each rotation query; without one, only landscape is allowed.
 */
#include "AsanaMoviePlayer.h"

bool AsanaMoviePlayer::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    bool breathing = m_asanaDelegate && m_asanaDelegate->isBreathingAsana();
    return breathing ? UI::isPortrait(orientation) : UI::isLandscape(orientation);
}
