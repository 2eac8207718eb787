/*
 * Lays out a label and a text field, and leads both the keyboard's Done key and the right
 * navigation button to registerEmail(). Both copy the field into m_email first, because
 * registerEmail() judges that member and not the field. Only a valid address reaches the desk
 * client and the delegate; otherwise an alert is shown and the address goes no further.
 */
#include "HXZendeskRegisterViewController.h"

#include "HXZendesk.h"
#include "HXZendeskScreenSupport.h"

#include <helpers/HXNSStringAdditions.h>
#include <ui/Color.h>

using HXZendeskScreenSupport::localized;

HXZendeskRegisterViewController::HXZendeskRegisterViewController()
{
    setTitle(localized("RegistrationTitle"));
}

void HXZendeskRegisterViewController::loadView()
{
    HXBaseViewController::loadView();
    auto const& content = contentView();
    double width = content->bounds().size.width;

    m_registerLabel = std::make_shared<UI::Label>(UI::Rect { 10, 27, 50, 31 });
    m_registerLabel->setBackgroundColor(UI::Color::clear());
    m_registerLabel->setText("E-mail");
    content->addSubview(m_registerLabel);

    // The label ends at 10 + 50 = 60, so the field starts at 80; in a content view 320 wide it
    // gets 320 - 80 - 20 = 220.
    double left = m_registerLabel->frame().maxX() + 20;
    m_registerTextField = std::make_shared<UI::TextField>(UI::Rect { left, 27, width - left - 20, 31 });
    m_registerTextField->setAutoresizingMask(UI::View::FlexibleWidth);
    m_registerTextField->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    m_registerTextField->setKeyboardType(UI::TextField::KeyboardType::EmailAddress);
    m_registerTextField->setAutocorrectionType(UI::TextField::AutocorrectionType::No);
    m_registerTextField->setAutocapitalizationType(UI::TextField::AutocapitalizationType::None);
    m_registerTextField->setClearButtonMode(UI::TextField::ViewMode::WhileEditing);
    m_registerTextField->setReturnKeyType(UI::TextField::ReturnKeyType::Done);
    m_registerTextField->setDelegate(this);
    m_registerTextField->setAccessibilityLabel(m_registerLabel->text());
    // An address set beforehand appears in the field only if it is valid; otherwise the field
    // starts empty.
    if (isEmailValid(m_email))
        m_registerTextField->setText(m_email);
    content->addSubview(m_registerTextField);
}

void HXZendeskRegisterViewController::viewWillAppear(bool animated)
{
    HXBaseViewController::viewWillAppear(animated);
    m_registerTextField->becomeFirstResponder();
}

bool HXZendeskRegisterViewController::textFieldShouldReturn(UI::TextField& textField)
{
    m_email = textField.text();
    registerEmail();
    return true;
}

void HXZendeskRegisterViewController::rightNavigationButtonTapped()
{
    // Before loadView() there is no field, and the address given to setEmail() is used.
    if (m_registerTextField)
        m_email = m_registerTextField->text();
    registerEmail();
}

bool HXZendeskRegisterViewController::registerEmail()
{
    if (m_registerTextField)
        m_registerTextField->resignFirstResponder();
    // An empty text is tested apart so that it gets its own message.
    if (m_email.empty()) {
        HXZendeskScreenSupport::showAlert("EnterEmailLabel");
        return false;
    }
    if (!isEmailValid(m_email)) {
        HXZendeskScreenSupport::showAlert("CheckEmailAlert");
        return false;
    }
    // The delegate usually takes this screen off the stack.
    auto self = shared_from_this();
    auto& desk = HXZendesk::desk();
    desk.setEmail(m_email);
    desk.startUpdate();
    // The delegate gets a reference to m_email, so calling setEmail() inside the report changes
    // the text it is reading.
    if (m_delegate)
        m_delegate->zendeskRegisterViewController(*this, m_email);
    return true;
}

bool HXZendeskRegisterViewController::isEmailValid(std::string const& email)
{
    return HXNSStringAdditions::isContainsEmail(email);
}
