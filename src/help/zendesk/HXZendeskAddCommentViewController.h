#pragma once

#include "HXZendeskScreenSupport.h"
#include "HXZendeskTicket.h"

#include <foundation/NotificationCenter.h>
#include <screens/HXBaseViewController.h>
#include <ui/TextView.h>

// A reply to a ticket. Busy from the send until the client tells the outcome; a failure keeps the
// text for another try, a success leaves the screen.
class HXZendeskAddCommentViewController : public HXBaseViewController {
public:
    HXZendeskAddCommentViewController();
    std::string className() const override { return "HXZendeskAddCommentViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void rightNavigationButtonTapped() override;
    void commentDidSend();
    void commentSendindDidFail();

    std::shared_ptr<HXZendeskTicket> const& ticket() const { return m_ticket; }
    void setTicket(std::shared_ptr<HXZendeskTicket> ticket) { m_ticket = std::move(ticket); }
    std::shared_ptr<UI::TextView> const& textView() const { return m_textView; }
    std::shared_ptr<HXZendeskBusyView> const& busyView() const { return m_busyView; }
    bool isSending() const { return m_busyView && !m_busyView->isHidden(); }

private:
    std::shared_ptr<HXZendeskTicket> m_ticket;
    std::shared_ptr<UI::TextView> m_textView;
    std::shared_ptr<HXZendeskBusyView> m_busyView;
    Foundation::ObserverToken m_sentObserver;
    Foundation::ObserverToken m_failedObserver;
};
