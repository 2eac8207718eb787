/*
 * Adapts the program request form to the tablet: it widens chosen rows, pushes the gender list,
 * finds a photo source and closes the form as a modal screen. A photo request goes through an
 * action sheet when there is a camera, or straight to a popover when there is none, and its tag
 * travels from sheet to picker to tell the two photos apart. The popover is held in a member, so
 * opening another, hiding the picker and destroying the form all dismiss the same one. The
 * keyboard observers are held between appearing and disappearing and adjust the table's bottom
 * inset.
 */
#include "ZelvoProgramForm_iPad.h"

#include "ProgramFormValueCell.h"
#include <foundation/Strings.h>
#include <screens/SingleSelectController.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>

ZelvoProgramForm_iPad::ZelvoProgramForm_iPad() = default;

ZelvoProgramForm_iPad::~ZelvoProgramForm_iPad()
{
    if (m_imagePickerPopoverController) {
        m_imagePickerPopoverController->dismissPopoverAnimated(false);
        m_imagePickerPopoverController.reset();
    }
}

void ZelvoProgramForm_iPad::loadView()
{
    ZelvoProgramForm::loadView();
    addLeftStandardNavigationButtonWithText(Foundation::Strings::localized("CloseButtonTitle"));
}

void ZelvoProgramForm_iPad::viewDidLoad()
{
    ZelvoProgramForm::viewDidLoad();
    tableView()->setBackgroundColor(UI::Color::clear());
    // The background view is drawn over the background colour, so clearing the colour alone would
    // not let what lies behind the table show.
    tableView()->setBackgroundView(nullptr);
}

void ZelvoProgramForm_iPad::viewWillAppear(bool animated)
{
    ZelvoProgramForm::viewWillAppear(animated);
    // The handlers capture a weak pointer, so the registrations do not keep the form alive, and a
    // notification that comes after its end does nothing.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    auto observe = [&](char const* name, void (ZelvoProgramForm_iPad::*handler)()) {
        return Foundation::NotificationCenter::defaultCenter().addObserver(name, [weak, handler](Foundation::Notification const&) {
            if (auto self = std::dynamic_pointer_cast<ZelvoProgramForm_iPad>(weak.lock()))
                ((*self).*handler)();
        });
    };
    m_keyboardShown = observe(UI::KeyboardDidShowNotification, &ZelvoProgramForm_iPad::keyboardDidShow);
    m_keyboardHidden = observe(UI::KeyboardDidHideNotification, &ZelvoProgramForm_iPad::keyboardDidHide);
}

void ZelvoProgramForm_iPad::viewWillDisappear(bool animated)
{
    ZelvoProgramForm::viewWillDisappear(animated);
    m_keyboardShown.reset();
    m_keyboardHidden.reset();
}

void ZelvoProgramForm_iPad::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    ZelvoProgramForm::setupCell(cell, indexPath);
    double width = tableView()->frame().width();
    auto* value = dynamic_cast<HXValueTableViewCell*>(&cell);
    if (!value)
        return;
    if (indexPath.section == 0) {
        if (indexPath.row != 1)
            return;
        // The label and value widths leave 120 points of the table's width for the accessory and
        // margins: a table 600 wide gives a label of 150 and a value of 330 here, and 300 and 180
        // in the rows below.
        value->setLabelWidth(width / 4);
        value->setValueWidth(3 * width / 4 - 120);
        cell.setAccessoryView(accessoryButton(1));
        return;
    }
    int64_t type = itemType(indexPath);
    if (type == TextItem || type == ChoiceItem) {
        value->setLabelWidth(width / 2);
        value->setValueWidth(width / 2 - 120);
        cell.setAccessoryView(accessoryButton(indexPath.row));
    }
}

void ZelvoProgramForm_iPad::showGroupController()
{
    auto list = std::make_shared<SingleSelectController_iPad>();
    list->setTitle(Foundation::Strings::localized("Gender"));
    list->setDelegate(this);
    // An entry's position is its group number, because group() is passed as the selected index;
    // reordering the entries would mark the wrong one.
    list->setList({ textForGroup(0).value_or(std::string()), textForGroup(1).value_or(std::string()) });
    list->setSelectedIndex(int(group()));
    if (auto* navigation = navigationController())
        navigation->pushViewController(list, true);
}

void ZelvoProgramForm_iPad::choosePhotoWithTag(int tag)
{
    if (!UI::ImagePickerController::isSourceTypeAvailable(UI::ImagePickerController::SourceType::Camera)) {
        showPopoverWithTag(tag);
        return;
    }
    m_photoSheet = std::make_shared<UI::ActionSheet>(std::string(), this, Foundation::Strings::localized("CancelButtonTitle"), std::string(),
        std::vector<std::string> { Foundation::Strings::localized("TakePhotoButtonTitle"), Foundation::Strings::localized("ChoosePhotoButtonTitle") });
    m_photoSheet->setTag(tag);
    m_photoSheet->showInView(view().get());
}

void ZelvoProgramForm_iPad::didDismissWithButtonIndex(UI::ActionSheet& sheet, int index)
{
    if (index < 0 || index == sheet.cancelButtonIndex())
        return;
    // The index follows the order of the titles given to the sheet: 0 takes a photo, 1 falls
    // through to the popover.
    if (index == 0) {
        presentPicker(UI::ImagePickerController::SourceType::Camera, sheet.tag());
        return;
    }
    showPopoverWithTag(sheet.tag());
}

void ZelvoProgramForm_iPad::showPopoverWithTag(int tag)
{
    auto picker = std::make_shared<UI::ImagePickerController>();
    picker->setDelegate(this);
    picker->view()->setTag(tag);
    if (m_imagePickerPopoverController)
        m_imagePickerPopoverController->dismissPopoverAnimated(false);
    m_imagePickerPopoverController = std::make_shared<UI::PopoverController>(picker);
    m_imagePickerPopoverController->presentPopoverFromRect({ 0, 0, 1, 1 }, view().get(), UI::PopoverArrowDirectionAny, true);
}

void ZelvoProgramForm_iPad::hideImagePicker()
{
    if (m_imagePickerPopoverController) {
        // A popover closed by a touch outside is still held here; the picker to close is then the
        // camera, which would otherwise stay up for good.
        bool shown = m_imagePickerPopoverController->isPopoverVisible();
        // Visibility has to be read before this call, since dismissing hides the popover and the
        // test below would then always go on to the modal screen.
        m_imagePickerPopoverController->dismissPopoverAnimated(false);
        m_imagePickerPopoverController.reset();
        if (shown)
            return;
    }
    dismissModalViewControllerAnimated(true);
}

void ZelvoProgramForm_iPad::leftNavigationButtonTapped()
{
    dismissModalViewControllerAnimated(true);
}

void ZelvoProgramForm_iPad::rightNavigationButtonTapped()
{
    dismissModalViewControllerAnimated(true);
}

void ZelvoProgramForm_iPad::closeAfterSending()
{
    // Replaces the base behaviour of leaving the navigation controller, as the form itself is
    // shown modally here.
    dismissModalViewControllerAnimated(true);
}

void ZelvoProgramForm_iPad::keyboardDidShow()
{
    bool portrait = UI::isPortrait(UI::Application::shared().statusBarOrientation());
    // The larger inset is for landscape, and the orientation is read anew each time the keyboard
    // shows.
    tableView()->setContentInset({ 0, 0, portrait ? 50.0 : 200.0, 0 });
}

void ZelvoProgramForm_iPad::keyboardDidHide()
{
    tableView()->setContentInset({ 0, 0, 0, 0 });
}
