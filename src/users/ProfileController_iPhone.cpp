/*
 * Completes the profile editor with what surrounds its table: a delete button in the footer, a
 * save button in the bar, pickers pushed on the navigation stack and insets that follow the
 * keyboard. A picker reports an index, which becomes the held value, and the pop back to the
 * editor refills the rows. Deletion runs from button to alert to deleteProfile, and only a success
 * leaves for the user list.
 */
#include "ProfileController_iPhone.h"

#include "UsersLook.h"

#include <OptionsManager.h>
#include <controls/HXValueTableViewCell.h>
#include <shell/ZelvoAppDelegate.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/KeyboardAvoidance.h>
#include <ui/NavigationController.h>

using UsersLook::localized;

void ProfileController_iPhone::viewDidLoad()
{
    ProfileController::viewDidLoad();
    auto footer = std::make_shared<UI::View>(UI::Rect { 0, 0, tableView()->bounds().width(), 60 });
    footer->setAutoresizingMask(UI::View::FlexibleWidth);
    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    double height = normal ? normal->size().height : 40;
    // Centred on whole points in the 60-point footer. With a table 320 wide and a button 40 high,
    // x is (320 - 160) / 2 = 80 and y is (60 - 40) / 2 = 10; 40 is also the height used when the
    // image is missing.
    m_deleteButton = UsersLook::makeWideButton({ double(int((footer->bounds().width() - 160) / 2)), double(int((60 - height) / 2)), 160, height },
        localized("DeleteProfileButtonTitle"), "myprograms_add_program_normal.png", "myprograms_add_program_highlighted.png");
    m_deleteButton->setAutoresizingMask(UI::View::FlexibleMargins);
    // This screen owns the button, so a handler holding the screen strongly would keep both alive
    // for good. The keyboard observers below use the same weak pointer.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_deleteButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<ProfileController_iPhone>(weak.lock()))
            self->deleteButtonTouched();
    });
    footer->addSubview(m_deleteButton);
    tableView()->setTableFooterView(footer);
    tableView()->setBackgroundView(UsersLook::plainBackground());
    addRightStandardNavigationButtonWithText(localized("SaveButtonTitle"));
    auto& center = Foundation::NotificationCenter::defaultCenter();
    m_keyboardShown = center.addObserver(UI::KeyboardDidShowNotification, [weak](Foundation::Notification const& notification) {
        if (auto self = std::dynamic_pointer_cast<ProfileController_iPhone>(weak.lock()))
            self->keyboardDidShow(notification);
    });
    m_keyboardHidden = center.addObserver(UI::KeyboardDidHideNotification, [weak](Foundation::Notification const&) {
        if (auto self = std::dynamic_pointer_cast<ProfileController_iPhone>(weak.lock()))
            self->keyboardDidHide();
    });
}

void ProfileController_iPhone::keyboardDidShow(Foundation::Notification const& notification)
{
    auto* navigation = navigationController();
    // The covered part is measured in the navigation controller's view, so without that view there
    // is nothing to compare the keyboard with.
    if (!navigation || !navigation->isViewLoaded() || !tableView())
        return;
    auto keyboard = UI::rectFromString(notification.userInfo.get(UI::KeyboardFrameEndUserInfoKey).toString());
    auto const& holder = navigation->view();
    auto covered = UI::KeyboardAvoidance::coveredPart(*holder, keyboard);
    // The inset is the covered height plus 20 points of room: 216 covered points give 236, and a
    // keyboard that covers nothing gives 20. It is set before the scroll below, so that the last
    // rows have room to move up.
    tableView()->setContentInset({ 0, 0, (covered.isEmpty() ? 0 : covered.height()) + 20, 0 });
    if (auto const& row = selectedCellIndexPath())
        UI::KeyboardAvoidance::scrollRowClearOfKeyboard(*tableView(), *row, UI::TableView::ScrollPosition::Middle, true, keyboard, *holder);
}

void ProfileController_iPhone::keyboardDidHide()
{
    if (tableView())
        tableView()->setContentInset({ 0, 0, 0, 0 });
}

void ProfileController_iPhone::rightNavigationButtonTapped()
{
    // A refused save keeps the editor open with the typed values, so the user can correct them.
    if (!save())
        return;
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ProfileController_iPhone::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    // Comes first, because it sets the texts and a plain disclosure accessory; the button made
    // below then takes that accessory's place.
    ProfileController::setupCell(cell, indexPath);
    if (indexPath.section != 1 || (indexPath.row != 0 && indexPath.row != 4))
        return;
    if (auto* value = dynamic_cast<HXValueTableViewCell*>(&cell)) {
        value->setLabelWidth(180);
        // The value takes the row up to its button (65 points cut "Imperial" in this font), and a
        // longer one wraps or shrinks a little rather than being cut.
        value->setValueWidth(90);
        if (auto* detail = value->detailTextLabel()) {
            detail->setNumberOfLines(2);
            detail->setAdjustsFontSizeToFitWidth(true);
            detail->setMinimumFontSize(11);
        }
    }
    // The row number comes back as the sender's tag in accessoryButtonTapped. A new button on each
    // setup also keeps a reused cell from holding on to the handler of its earlier row.
    auto accessory = UsersLook::makeAccessoryButton(indexPath.row);
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    accessory->addTarget(UI::Control::TouchUpInside, [weak](UI::Control& sender) {
        if (auto self = std::dynamic_pointer_cast<ProfileController_iPhone>(weak.lock()))
            self->accessoryButtonTapped(sender);
    });
    cell.setAccessoryView(accessory);
}

void ProfileController_iPhone::accessoryButtonTapped(UI::Control& sender)
{
    if (sender.tag() == 0)
        showGroupController();
    else if (sender.tag() == 4)
        showMeasuringController();
}

// The slot is the member for this picker. Keeping the new controller there lets the selection
// callback tell by address which picker has answered.
void ProfileController_iPhone::showPicker(std::shared_ptr<SingleSelectController_iPhone>& slot, char const* title,
    std::vector<std::string> list, int selected)
{
    slot = std::make_shared<SingleSelectController_iPhone>();
    slot->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    slot->setTitle(localized(title));
    slot->setDelegate(this);
    slot->setList(std::move(list));
    slot->setSelectedIndex(selected);
    if (auto* navigation = navigationController())
        navigation->pushViewController(slot, true);
}

void ProfileController_iPhone::showGroupController()
{
    // The place in the list is the value that gets stored, so the order has to match textForGroup:
    // index 0 is code 0.
    showPicker(m_groupController, "Gender", { textForGroup(0).value_or(""), textForGroup(1).value_or("") }, group());
}

void ProfileController_iPhone::showMeasuringController()
{
    showPicker(m_measuringSystemController, "MeasuringSystem",
        { textForMeasuringSystem(0).value_or(""), textForMeasuringSystem(1).value_or("") }, measuringSystem());
}

void ProfileController_iPhone::hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController& controller, int index)
{
    // Only the held value changes here; the store sees it when the user saves.
    if (&controller == m_groupController.get())
        setGroup(index);
    else if (&controller == m_measuringSystemController.get())
        setMeasuringSystem(index);
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Leaves the picker without touching the held value.
void ProfileController_iPhone::willDismissHXSingleSelectController(HXSingleSelectController&)
{
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ProfileController_iPhone::deleteButtonTouched()
{
    auto alert = std::make_shared<UI::AlertView>(localized("DeleteProfileAlert"), "", this, localized("CancelButtonTitle"),
        std::vector<std::string> { localized("DeleteButtonTitle") });
    alert->show();
}

// The cancel button ends here with nothing changed; any other button is taken as consent to
// delete.
void ProfileController_iPhone::didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    if (buttonIndex == alert.cancelButtonIndex())
        return;
    // The navigation stack lets this screen go below; it stays alive to the end of this answer.
    auto self = shared_from_this();
    // After a failed deletion the editor stays open on the profile that deleteProfile has loaded
    // again.
    if (!deleteProfile())
        return;
    if (auto* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(false);
    // The users are read again after the folder has gone and before the list is shown, so the
    // deleted profile does not appear in it.
    OptionsManager::manager().reloadUsers();
    if (auto* application = ZelvoAppDelegate::shared())
        application->showUserList();
}
