/*
 * Builds the common form first, then applies the tablet layout with its thumbnail.
 */
#include "HXTwitterPublishController_iPad.h"

void HXTwitterPublishController_iPad::loadView()
{
    HXTwitterPublishController::loadView();
    layOutForTablet("twitter_thumb.png");
}
