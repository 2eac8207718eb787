/*
 * Passes the form's two buttons on to its delegate; once the delegate is gone, both do nothing.
 */
#include "HXFBPublishController.h"

#include <foundation/Strings.h>

namespace {
constexpr char const* StringsTable = "Localizable_HXFacebook";
}

HXFBPublishController::HXFBPublishController() : SocialPublishForm(StringsTable) { }

std::string HXFBPublishController::localized(std::string const& key) { return Foundation::Strings::localized(key, StringsTable); }

void HXFBPublishController::leftNavigationButtonTapped()
{
    // The delegate may drop the last other reference to the form while answering, so this one
    // keeps it alive until the call returns.
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->willDismissHXFBPublishController(*this);
}

void HXFBPublishController::publishButtonTouched()
{
    sendPublish();
}

void HXFBPublishController::sendPublish()
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->hxfbPublishController(*this, textView()->text());
}
