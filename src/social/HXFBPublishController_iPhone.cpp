/*
 * Gives the post form its phone layout and publishes from the navigation bar. What can be fixed
 * once is set in loadView, after the base class has built the views; placing the message panel and
 * fitting the description are repeated at each appearance.
 */
#include "HXFBPublishController_iPhone.h"

#include <ui/Color.h>
#include <ui/Image.h>

void HXFBPublishController_iPhone::loadView()
{
    HXFBPublishController::loadView();
    layOutForPhone("support_comment_panel.png");
    panelImageView()->setAutoresizingMask(UI::View::FlexibleRightMargin | UI::View::FlexibleBottomMargin);
    textView()->setTextColor(UI::Color::white(105.0 / 255));
    textView()->setAutoresizingMask(UI::View::FlexibleRightMargin | UI::View::FlexibleBottomMargin);
    auto description = descriptionLabel()->frame();
    description.size.height = 50;
    descriptionLabel()->setFrame(description);

    // The hidden publish button keeps the look it would have.
    double width = view()->frame().size.width;
    auto buttonImage = UI::Image::imageNamed("options_button.png");
    publishButton()->setBackgroundImage(buttonImage ? buttonImage->stretchableImage(12, 0) : nullptr);
    // Centres the 180 wide button: a view 320 wide puts it at x = 70. Without the image the height
    // is 0.
    publishButton()->setFrame({ (width - 180) / 2, 340, 180, buttonImage ? buttonImage->size().height : 0 });
    publishButton()->titleLabel().setFont(UI::Font::boldSystemFont(12));
}

void HXFBPublishController_iPhone::viewWillAppear(bool animated)
{
    HXFBPublishController::viewWillAppear(animated);
    placePhoneMessagePanel();
    fitDescriptionHeight();
}

bool HXFBPublishController_iPhone::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

void HXFBPublishController_iPhone::rightNavigationButtonTapped()
{
    // Takes the same path as the form's own publish button, so the delegate sees no difference.
    sendPublish();
}
