/*
 * Applies the tablet layout once the base class has loaded the view.
 */
#include "HXFBPublishController_iPad.h"

void HXFBPublishController_iPad::loadView()
{
    HXFBPublishController::loadView();
    layOutForTablet("fb_thumb.png");
    descriptionLabel()->setAutoresizingMask(UI::View::AutoresizingNone);
}
