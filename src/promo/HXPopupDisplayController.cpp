/*
 * Shows a delivered pop-up and, once it has closed or if none came, takes this controller off the
 * advert service's delegates.
 */
#include "HXPopupDisplayController.h"

#include "HXAdvertService.h"

#include <foundation/RunLoop.h>

void HXPopupDisplayController::didFinishRequestingPopupObject(std::shared_ptr<HXAdvertPopupObject> const& popup)
{
    if (!popup) {
        auto self = HXAdvertService::removeDelegate(this);
        return;
    }
    auto view = std::make_shared<HXPopupAdvertView>(popup->htmlCode.value_or(""), this);
    view->show();
}

void HXPopupDisplayController::popupAdvertClosed(HXPopupAdvertView& view)
{
    view.setDelegate(nullptr);
    // Put off a turn, so the controller is not released while the view is still calling it.
    Foundation::RunLoop::main().performLater([this] { auto self = HXAdvertService::removeDelegate(this); });
}
