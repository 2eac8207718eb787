/*
 * Turns the text typed by the user into a comment on the ticket given through setTicket. The right
 * navigation button starts the sending through the shared client, and the outcome comes back as a
 * notification, which the two observers pass to commentDidSend or commentSendindDidFail. The busy
 * view carries the sending state, which isSending reads, so setSending must be followed by
 * endSending on either outcome.
 */
#include "HXZendeskAddCommentViewController.h"

#include "HXZendesk.h"

#include <ui/Color.h>

using HXZendeskScreenSupport::localized;

HXZendeskAddCommentViewController::HXZendeskAddCommentViewController()
{
    setTitle(localized("LiveSupportAddQuestion"));
}

void HXZendeskAddCommentViewController::loadView()
{
    HXBaseViewController::loadView();
    auto const& content = contentView();
    m_textView = std::make_shared<UI::TextView>(UI::Rect { 10, 10, content->bounds().size.width - 20, 200 });
    m_textView->setAutoresizingMask(UI::View::FlexibleWidth);
    m_textView->setBackgroundColor(UI::Color::clear());
    m_textView->setFont(UI::Font::systemFont(16));
    m_textView->setAccessibilityLabel(localized("LiveSupportAddQuestion"));
    content->addSubview(m_textView);
    m_busyView = std::make_shared<HXZendeskBusyView>(content->bounds());
    content->addSubview(m_busyView);
}

void HXZendeskAddCommentViewController::viewWillAppear(bool animated)
{
    HXBaseViewController::viewWillAppear(animated);
    m_textView->becomeFirstResponder();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // The callbacks hold a bare this, so the tokens must not outlive the screen's object;
    // viewWillDisappear resets them.
    m_sentObserver = center.addObserver(HXZendeskCommentDidSendNotification, [this](Foundation::Notification const&) { commentDidSend(); });
    m_failedObserver = center.addObserver(HXZendeskCommentSendingDidFailNotification, [this](Foundation::Notification const&) { commentSendindDidFail(); });
}

void HXZendeskAddCommentViewController::viewWillDisappear(bool animated)
{
    HXBaseViewController::viewWillDisappear(animated);
    m_sentObserver.reset();
    m_failedObserver.reset();
}

void HXZendeskAddCommentViewController::rightNavigationButtonTapped()
{
    // The trimmed text is both what is tested for emptiness and what is sent.
    auto text = HXZendeskScreenSupport::trimmed(m_textView->text());
    if (text.empty()) {
        HXZendeskScreenSupport::showAlert("LiveSupportNewQuestionEmptyQuestionAlert");
        return;
    }
    // The busy state is set before the client is called, so an outcome posted during that call can
    // still end it.
    HXZendeskScreenSupport::setSending(*this, *m_busyView, true);
    m_textView->resignFirstResponder();
    HXZendesk::desk().addCommentWithText(text, m_ticket);
}

void HXZendeskAddCommentViewController::commentDidSend()
{
    HXZendeskScreenSupport::endSending(*this, *m_busyView, true);
}

void HXZendeskAddCommentViewController::commentSendindDidFail()
{
    HXZendeskScreenSupport::endSending(*this, *m_busyView, false);
}
