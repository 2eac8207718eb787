/*
 * Builds a new tweet form for each request, set to appear as a form sheet, and reads the two
 * consumer values from the settings whenever they are asked for.
 */
#include "ZelvoTwitter.h"

#include "HXTwitterPublishController_iPhone.h"

#include <foundation/Settings.h>

std::shared_ptr<HXTwitterPublishController> ZelvoTwitter::publishController()
{
    auto form = std::make_shared<HXTwitterPublishController_iPhone>();
    form->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    return form;
}

std::string ZelvoTwitter::consumerKey() { return Foundation::Settings::string("TwitterConsumerKey"); }

std::string ZelvoTwitter::consumerSecret() { return Foundation::Settings::string("TwitterConsumerSecret"); }
