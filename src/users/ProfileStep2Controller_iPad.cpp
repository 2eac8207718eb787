/*
 * Puts the body-data form on a centred panel and adds a Finish button and pickers for gender and
 * measuring system. A picker is pushed from a tap on its row or on the row's accessory button; its
 * choice comes back through the delegate methods, which set the value and pop the picker. The
 * table is filled again whenever the view is about to appear, and that is how the choice becomes
 * visible. Finish stores through the inherited validate() and reports the login after it.
 */
#include "ProfileStep2Controller_iPad.h"

#include "UsersLook.h"

#include <controls/HXValueTableViewCell.h>
#include <shell/UserListDelegate.h>
#include <ui/NavigationController.h>

using UsersLook::localized;

void ProfileStep2Controller_iPad::loadView()
{
    ProfileStep2Controller::loadView();
    auto bounds = view()->bounds();
    m_panel = std::make_shared<UI::ImageView>(UI::Rect { (bounds.width() - 624) / 2, (bounds.height() - 663) / 2, 624, 663 });
    m_panel->setAutoresizingMask(UI::View::FlexibleMargins);
    m_panel->setUserInteractionEnabled(true);
    view()->addSubview(m_panel);
    double width = m_panel->bounds().width();
    auto& table = *tableView();
    table.removeFromSuperview();
    table.setFrame({ width / 2 - 275, 151, 550, 250 });
    table.setAutoresizingMask(UI::View::FlexibleBottomMargin);
    table.setBackgroundView(nullptr);
    m_panel->addSubview(tableView());
    m_requiredLabel->removeFromSuperview();
    // Follows the table's frame set above: the table ends at 151 + 250 = 401, so the note starts
    // at 413, and its x is 37 + 55 = 92.
    m_requiredLabel->setFrame({ table.frame().x() + 55, table.frame().maxY() + 12, 150, 20 });
    m_requiredLabel->setAutoresizingMask(UI::View::FlexibleBottomMargin);
    m_panel->addSubview(m_requiredLabel);
    m_finishButton = UsersLook::makeWideButton({ double(int((width - 100) / 2)), m_panel->bounds().height() - 50, 100, 0 },
        localized("FinishButtonTitle"), "myprograms_add_normal.png", "myprograms_add_highlighted.png");
    m_finishButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin | UI::View::FlexibleTopMargin);
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_finishButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<ProfileStep2Controller_iPad>(weak.lock()))
            self->finishButtonTouched();
    });
    m_panel->addSubview(m_finishButton);
    auto title = UsersLook::makeLabel({ 170, 49, 260, 33 }, localized("RegistrationTitle", "Localizable_iPad"),
        UI::Font::fontWithName("Helvetica-Bold", 30), UsersLook::TitleOrange);
    title->setShadow(UI::Color::black(), { 0, -1 });
    m_panel->addSubview(title);
    // As on the user list: on to the table's right edge, on two lines, shrinking before it would be cut.
    auto description = UsersLook::makeLabel({ 170, 86, width / 2 + 275 - 170, 40 }, localized("RegistrationDescriptionTitle", "Localizable_iPad"),
        UI::Font::systemFont(16), UsersLook::DescriptionPink);
    description->setShadow(UI::Color::black(), { 0, -1 });
    description->setNumberOfLines(2);
    description->setAdjustsFontSizeToFitWidth(true);
    description->setMinimumFontSize(12);
    m_panel->addSubview(description);
}

void ProfileStep2Controller_iPad::viewWillAppear(bool animated)
{
    ProfileStep2Controller::viewWillAppear(animated);
    // A picker's choice changes only the fields, not the cells. Another measuring system also
    // changes the units and the number format of the weight and height rows, so the whole table is
    // loaded again.
    tableView()->reloadData();
}

void ProfileStep2Controller_iPad::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    ProfileStep2Controller::setupCell(cell, indexPath);
    if (indexPath.row != 0 && indexPath.row != 4)
        return;
    // With the table 550 points wide the room is 476. The gender row gets about 159 for its label
    // and 267 for its value, the measuring-system row 238 and 188.
    double room = tableView()->bounds().width() - 74;
    if (auto* value = dynamic_cast<HXValueTableViewCell*>(&cell)) {
        bool group = indexPath.row == 0;
        value->setLabelWidth(group ? room / 3 : room / 2);
        value->setValueWidth(group ? 2 * room / 3 - 50 : room / 2 - 50);
    }
    // The row number goes along as the button's tag, by which accessoryButtonTapped() finds the
    // picker to open.
    auto accessory = UsersLook::makeAccessoryButton(indexPath.row);
    // The cell belongs to a table this controller owns, so a strong pointer in the handler would
    // close an ownership cycle.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    accessory->addTarget(UI::Control::TouchUpInside, [weak](UI::Control& sender) {
        if (auto self = std::dynamic_pointer_cast<ProfileStep2Controller_iPad>(weak.lock()))
            self->accessoryButtonTapped(sender);
    });
    cell.setAccessoryView(accessory);
}

void ProfileStep2Controller_iPad::accessoryButtonTapped(UI::Control& sender)
{
    if (sender.tag() == 0)
        showGroupController();
    else if (sender.tag() == 4)
        showMeasuringController();
}

// Makes a new picker at each opening and keeps it in the given member. The member also identifies
// it: the delegate method compares the sender's address with both members to learn which value was
// picked, so each picker needs a member of its own.
void ProfileStep2Controller_iPad::showPicker(std::shared_ptr<SingleSelectController_iPad>& slot, char const* title,
    std::vector<std::string> list, int selected)
{
    slot = std::make_shared<SingleSelectController_iPad>();
    slot->setTitle(localized(title));
    slot->setDelegate(this);
    slot->setList(std::move(list));
    slot->setSelectedIndex(selected);
    if (auto* navigation = navigationController())
        navigation->pushViewController(slot, true);
}

void ProfileStep2Controller_iPad::showGroupController()
{
    // The picked index is stored as the group without any mapping, so the order of the entries has
    // to follow the group numbers. The measuring systems below work the same way.
    showPicker(m_groupController, "Gender", { textForGroup(0).value_or(""), textForGroup(1).value_or("") }, group());
}

void ProfileStep2Controller_iPad::showMeasuringController()
{
    showPicker(m_measuringSystemController, "MeasuringSystem",
        { textForMeasuringSystem(0).value_or(""), textForMeasuringSystem(1).value_or("") }, measuringSystem());
}

void ProfileStep2Controller_iPad::hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController& controller, int index)
{
    if (&controller == m_groupController.get())
        setGroup(index);
    else if (&controller == m_measuringSystemController.get())
        setMeasuringSystem(index);
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ProfileStep2Controller_iPad::willDismissHXSingleSelectController(HXSingleSelectController&)
{
    // Leaves without a choice: the picker goes and both values stay as they were.
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool ProfileStep2Controller_iPad::finish()
{
    // After the login has been reported, another tap neither stores the profile again nor reports
    // it.
    if (m_reported)
        return false;
    return validate();
}

void ProfileStep2Controller_iPad::finishButtonTouched()
{
    if (!finish())
        return;
    // Set only after a successful store, so refused numbers or a failed store leave Finish usable.
    // It is set before the report, so a tap that arrives while the delegate is at work does
    // nothing.
    m_reported = true;
    reportLogin();
}
