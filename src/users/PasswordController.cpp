/*
 * Asks for a profile's password in a single table cell and checks it through ProfilePasswords. The
 * answer arrives in a callback, which leads to loggedIn or to an alert. From the tap until that
 * answer m_checking is set, and it holds back both a second check and a password reminder.
 */
#include "PasswordController.h"

#include "ProfilePasswords.h"
#include "UsersLook.h"

using UsersLook::localized;

// Cell and table are null if the view never loaded. Otherwise others may still hold them, so their
// pointers back to this object are cleared.
PasswordController::~PasswordController()
{
    if (m_cell)
        m_cell->setDelegate(nullptr);
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void PasswordController::loadView()
{
    HXViewController::loadView();
    setTitle(localized("Password"));
    m_tableView = std::make_shared<UI::TableView>(view()->bounds(), UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setSeparatorColor(UsersLook::Separator);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setScrollEnabled(false);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);
    addRightStandardNavigationButtonWithText(localized("DoneButtonTitle"));
}

std::shared_ptr<UI::TableViewCell> PasswordController::cellForRowAtIndexPath(UI::TableView&, UI::IndexPath)
{
    // One cell is made and kept instead of dequeued, so typed text survives a reload and the
    // button handler can read it.
    if (!m_cell) {
        m_cell = std::make_shared<HXEditableValueTableViewCell>(this, "identifier");
        m_cell->valueTextField().setSecureTextEntry(true);
        m_cell->valueTextField().setTextColor(UsersLook::ValueGrey);
        m_cell->valueTextField().setTextAlignment(UI::TextAlignment::Right);
        m_cell->textLabel().setText(localized("Password"));
        m_cell->textLabel().setTextColor(UsersLook::LabelColour);
    }
    return m_cell;
}

void PasswordController::rightNavigationButtonTapped()
{
    if (m_checking || !m_cell)
        return;
    m_cell->valueTextField().resignFirstResponder();
    // Set before the check starts, so that a callback run at once would still find the flag and
    // clear it.
    m_checking = true;
    showDimView();
    // The screen may be gone when the answer comes; a weak pointer lets the callback notice and do
    // nothing.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    ProfilePasswords::check(m_userUUID, m_cell->valueTextField().text(), weak, [weak](bool accepted) {
        auto self = std::dynamic_pointer_cast<PasswordController>(weak.lock());
        if (!self)
            return;
        self->m_checking = false;
        self->hideDimView();
        if (accepted)
            self->loggedIn();
        else
            UsersLook::showAlert(localized("PasswordIncorrectAlert"));
    });
}

void PasswordController::forgotPassword()
{
    if (m_checking)
        return;
    bool sent = ProfilePasswords::remind(m_userUUID, m_username, m_email);
    UsersLook::showAlert(localized(ProfilePasswords::mailAlertKey(sent)));
}
