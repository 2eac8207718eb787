/*
 * Builds the common form, then applies the phone layout and text colour to it; the message panel
 * is placed again at each appearance.
 */
#include "HXTwitterPublishController_iPhone.h"

#include <ui/Color.h>

void HXTwitterPublishController_iPhone::loadView()
{
    HXTwitterPublishController::loadView();
    layOutForPhone("twitter_message_panel.png");
    textView()->setTextColor(UI::Color::white(0.41));
    fitDescriptionHeight();
}

void HXTwitterPublishController_iPhone::viewWillAppear(bool animated)
{
    HXTwitterPublishController::viewWillAppear(animated);
    placePhoneMessagePanel();
}
