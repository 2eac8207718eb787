/*
 * Makes both views afresh in loadView and forgets earlier buttons there, so subclasses add their
 * buttons after calling it.
 */
#include "HXBaseViewController.h"

void HXBaseViewController::loadView()
{
    makeContentView();
    setView(contentView());
    makeBackgroundImageView();
    clearNavigationButtons();
}

void HXBaseViewController::addStandardBackNavigationButtonWithText(std::string const& title)
{
    dropLeftNavigationButton();
    HXScreenBase::addStandardBackNavigationButtonWithText(title);
}
