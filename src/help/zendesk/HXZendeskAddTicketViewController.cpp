/*
 * Collects a subject and a description, checks both and gives them to the shared client as a new
 * ticket. The call's return value is not used: the outcome arrives as a notification that ends the
 * busy state. The observers are registered in viewWillAppear and dropped in viewWillDisappear, so
 * outcomes reach the screen only between those two calls. The views are built once in loadView,
 * which the other methods rely on.
 */
#include "HXZendeskAddTicketViewController.h"

#include "HXZendesk.h"

#include <ui/Color.h>

using HXZendeskScreenSupport::localized;

HXZendeskAddTicketViewController::HXZendeskAddTicketViewController()
{
    setTitle(localized("LiveSupportNewQuestionTitle"));
}

void HXZendeskAddTicketViewController::loadView()
{
    HXBaseViewController::loadView();
    auto const& content = contentView();
    double width = content->bounds().size.width;

    m_subjectLabel = std::make_shared<UI::Label>(UI::Rect {});
    m_subjectLabel->setBackgroundColor(UI::Color::clear());
    // The caption needs its text before the field copies it as its accessibility label; the same
    // order holds for the description below.
    m_subjectLabel->setText(localized("LiveSupportNewQuestionSubject"));
    content->addSubview(m_subjectLabel);

    m_subjectTextField = std::make_shared<UI::TextField>(UI::Rect { 10, 10, width - 20, 31 });
    m_subjectTextField->setAutoresizingMask(UI::View::FlexibleWidth);
    m_subjectTextField->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    m_subjectTextField->setKeyboardType(UI::TextField::KeyboardType::EmailAddress);
    m_subjectTextField->setAutocorrectionType(UI::TextField::AutocorrectionType::No);
    m_subjectTextField->setAutocapitalizationType(UI::TextField::AutocapitalizationType::None);
    m_subjectTextField->setClearButtonMode(UI::TextField::ViewMode::WhileEditing);
    m_subjectTextField->setDelegate(this);
    // The inputs are known by their captions' texts.
    m_subjectTextField->setAccessibilityLabel(m_subjectLabel->text());
    content->addSubview(m_subjectTextField);

    m_descriptionLabel = std::make_shared<UI::Label>(UI::Rect {});
    m_descriptionLabel->setBackgroundColor(UI::Color::clear());
    m_descriptionLabel->setText(localized("LiveSupportNewQuestion"));
    content->addSubview(m_descriptionLabel);

    // The view is placed from the field's frame: the field starts at 10 and is 31 high, so its
    // lower edge is at 41 and this view starts at 61. Subtracting 20 from the width leaves 10 at
    // either side, so a content width of 320 gives 300.
    m_descriptionTextView = std::make_shared<UI::TextView>(UI::Rect { 10, m_subjectTextField->frame().maxY() + 20, width - 20, 120 });
    m_descriptionTextView->setBackgroundColor(UI::Color::clear());
    m_descriptionTextView->setFont(UI::Font::systemFont(16));
    m_descriptionTextView->setAutoresizingMask(UI::View::FlexibleWidth);
    m_descriptionTextView->setAccessibilityLabel(m_descriptionLabel->text());
    content->addSubview(m_descriptionTextView);

    m_busyView = std::make_shared<HXZendeskBusyView>(content->bounds());
    content->addSubview(m_busyView);
}

void HXZendeskAddTicketViewController::viewWillAppear(bool animated)
{
    HXBaseViewController::viewWillAppear(animated);
    m_subjectTextField->becomeFirstResponder();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // The callbacks hold a bare this, so resetting the tokens in viewWillDisappear is what keeps
    // them from running on a destroyed screen.
    m_sentObserver = center.addObserver(HXZendeskTicketDidSendNotification, [this](Foundation::Notification const&) { ticketDidSend(); });
    m_failedObserver = center.addObserver(HXZendeskTicketSendingDidFailNotification, [this](Foundation::Notification const&) { ticketSendindDidFail(); });
}

void HXZendeskAddTicketViewController::viewWillDisappear(bool animated)
{
    HXBaseViewController::viewWillDisappear(animated);
    m_sentObserver.reset();
    m_failedObserver.reset();
}

void HXZendeskAddTicketViewController::rightNavigationButtonTapped()
{
    auto subject = HXZendeskScreenSupport::trimmed(m_subjectTextField->text());
    auto description = HXZendeskScreenSupport::trimmed(m_descriptionTextView->text());
    // The subject is tested first, so with both inputs empty only the subject's alert is shown.
    // Neither alert touches the busy state.
    if (subject.empty()) {
        HXZendeskScreenSupport::showAlert("LiveSupportNewQuestionEmptySubjectAlert");
        return;
    }
    if (description.empty()) {
        HXZendeskScreenSupport::showAlert("LiveSupportNewQuestionEmptyQuestionAlert");
        return;
    }
    // This has to come before addTicketWithSubject, which may post a failure before it returns. In
    // the other order endSending would run first and the screen would then stay busy with no
    // outcome left to come.
    HXZendeskScreenSupport::setSending(*this, *m_busyView, true);
    m_subjectTextField->resignFirstResponder();
    m_descriptionTextView->resignFirstResponder();
    HXZendesk::desk().addTicketWithSubject(subject, description);
}

void HXZendeskAddTicketViewController::ticketDidSend()
{
    HXZendeskScreenSupport::endSending(*this, *m_busyView, true);
}

void HXZendeskAddTicketViewController::ticketSendindDidFail()
{
    HXZendeskScreenSupport::endSending(*this, *m_busyView, false);
}
