/*
 * Turns the form's buttons into calls on its delegate: the left one reports a cancel, while the
 * right one and the publish button both hand over the text as it stands. The form does not close
 * itself here; that is left to the delegate. Once the delegate is gone, a tap does nothing.
 */
#include "HXTwitterPublishController.h"

#include <foundation/Strings.h>

namespace {
constexpr char const* StringsTable = "Localizable_HXTwitter";
}

HXTwitterPublishController::HXTwitterPublishController() : SocialPublishForm(StringsTable) { }

std::string HXTwitterPublishController::localized(std::string const& key) { return Foundation::Strings::localized(key, StringsTable); }

// The send button shares its prompt with the wall-post form, from the application's own table.
std::string HXTwitterPublishController::publishButtonTitle() const { return Foundation::Strings::localized("FacebookUserMessagePrompt"); }

bool HXTwitterPublishController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

void HXTwitterPublishController::leftNavigationButtonTapped()
{
    // The delegate may close the form during the call, so this keeps it alive until the method
    // returns.
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->willDismissHXTwitterPublishController(*this);
}

void HXTwitterPublishController::rightNavigationButtonTapped()
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->hxTwitterPublishController(*this, textView()->text());
}

void HXTwitterPublishController::publishButtonTouched() { rightNavigationButtonTapped(); }
