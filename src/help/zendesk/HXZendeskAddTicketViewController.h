#pragma once

#include "HXZendeskScreenSupport.h"

#include <foundation/NotificationCenter.h>
#include <screens/HXBaseViewController.h>
#include <ui/Label.h>
#include <ui/TextField.h>
#include <ui/TextView.h>

// A new question to support: a subject and the question. Busy from the send until the client tells
// the outcome; a failure keeps both texts for another try, a success leaves the screen.
class HXZendeskAddTicketViewController : public HXBaseViewController, public UI::TextFieldDelegate {
public:
    HXZendeskAddTicketViewController();
    std::string className() const override { return "HXZendeskAddTicketViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void rightNavigationButtonTapped() override;
    void ticketDidSend();
    void ticketSendindDidFail();

    std::shared_ptr<UI::Label> const& subjectLabel() const { return m_subjectLabel; }
    std::shared_ptr<UI::Label> const& descriptionLabel() const { return m_descriptionLabel; }
    std::shared_ptr<UI::TextField> const& subjectTextField() const { return m_subjectTextField; }
    std::shared_ptr<UI::TextView> const& descriptionTextView() const { return m_descriptionTextView; }
    std::shared_ptr<HXZendeskBusyView> const& busyView() const { return m_busyView; }
    bool isSending() const { return m_busyView && !m_busyView->isHidden(); }

private:
    std::shared_ptr<UI::Label> m_subjectLabel;
    std::shared_ptr<UI::Label> m_descriptionLabel;
    std::shared_ptr<UI::TextField> m_subjectTextField;
    std::shared_ptr<UI::TextView> m_descriptionTextView;
    std::shared_ptr<HXZendeskBusyView> m_busyView;
    Foundation::ObserverToken m_sentObserver;
    Foundation::ObserverToken m_failedObserver;
};
