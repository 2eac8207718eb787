/*
 * Turns a delivered message into an alert, opens the message's link if the second button was
 * chosen, and then takes the controller off the advert service's delegates. A missing message
 * leads to end() as well, just without an alert.
 */
#include "HXDisplayMessageController.h"

#include "HXAdvertService.h"
#include "PromoSupport.h"

void HXDisplayMessageController::didFinishRequestingMessageObject(std::shared_ptr<HXMessageObject> const& message)
{
    if (!message) {
        end();
        return;
    }
    m_message = message;
    auto alert = std::make_shared<UI::AlertView>(message->messageHeader, message->messageText, this, "",
        std::vector<std::string> { message->cancelText, message->okText });
    alert->show();
}

void HXDisplayMessageController::didDismissWithButtonIndex(UI::AlertView&, int buttonIndex)
{
    // The button list puts cancelText first and okText second, so index 1 is the OK button.
    if (buttonIndex == 1 && m_message)
        PromoSupport::openServiceLink(m_message->okUrl, m_message->okLink);
    end();
}

void HXDisplayMessageController::alertViewCancel(UI::AlertView&)
{
    end();
}

void HXDisplayMessageController::end()
{
    // The set's reference is held until this call returns.
    auto self = HXAdvertService::removeDelegate(this);
    m_message = nullptr;
}
