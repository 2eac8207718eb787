#pragma once

#include "HXAdvertServiceDelegate.h"

#include <ui/AlertView.h>

#include <memory>

// Shows a received message in a two-button alert and ends itself when the alert closes.
class HXDisplayMessageController : public HXAdvertServiceDelegate, public UI::AlertViewDelegate {
public:
    void didFinishRequestingMessageObject(std::shared_ptr<HXMessageObject> const& message) override;
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;
    void alertViewCancel(UI::AlertView& alert) override;

    std::shared_ptr<HXMessageObject> message() const { return m_message; }
    void setMessage(std::shared_ptr<HXMessageObject> message) { m_message = std::move(message); }

private:
    void end();
    std::shared_ptr<HXMessageObject> m_message;
};
