/*
 * Gives the application's screens their images and tap sound on top of HXScreenBase. Both views
 * exist once the constructor is done, so a subclass can fill the content view before loadView
 * hands it over as the screen's view.
 */
#include "BaseController.h"

#include "HXNavigationButtons.h"
#include "TapSoundPlayer.h"

#include <ui/Control.h>

static constexpr float TitleLimit = 200;

BaseController::BaseController()
    : m_landscapeBackgroundImageName("base_background_landscape.jpg")
    , m_portraitBackgroundImageName("base_background_portrait.jpg")
{
    // The order matters: the background view copies the content view's bounds and is inserted into
    // it.
    makeContentView();
    makeBackgroundImageView();
}

void BaseController::loadView()
{
    setView(contentView());
}

float BaseController::widthForNavigationButtonText(std::string const& text) const
{
    return HXNavigationButtons::textWidth(text, TitleLimit);
}

// The application's button images, stretched over all but their left caps.
static UI::ImageRef stretchedImage(char const* name, int leftCap)
{
    auto image = UI::Image::imageNamed(name);
    // A missing image gives null, which makeButton accepts by making a button of height 0.
    return image ? image->stretchableImage(leftCap, 0) : nullptr;
}

UI::ImageRef BaseController::navigationButtonImageForState(unsigned state) const
{
    // Only the exact value Highlighted picks the pressed image; combined state flags get the
    // normal one.
    return state == UI::Control::Highlighted ? stretchedImage("base_navigation_button_highlighted.png", 6)
                                             : stretchedImage("base_navigation_button_normal.png", 6);
}

UI::ImageRef BaseController::backNavigationButtonImageForState(unsigned state) const
{
    return state == UI::Control::Highlighted ? stretchedImage("base_back_navigation_button_highlighted.png", 14)
                                             : stretchedImage("base_back_navigation_button_normal.png", 14);
}

void BaseController::backNavigationButtonTapped()
{
    // The sound comes first, as the base action then pops this screen.
    TapSoundPlayer::playInstalledTap();
    HXScreenBase::backNavigationButtonTapped();
}

void BaseController::leftNavigationButtonTapped()
{
    TapSoundPlayer::playInstalledTap();
}

void BaseController::rightNavigationButtonTapped()
{
    TapSoundPlayer::playInstalledTap();
}
