/*
 * Shows one switch for the play-video-at-start option, with a text that explains it. The table
 * asks this controller for its row, the row reads the option from OptionsManager, and a flip of
 * the switch comes back through valueChangedForCell to be stored there. The controller keeps no
 * copy of the option, so the manager stays the one source of its value.
 */
#include "ProgramVideoModeController.h"

#include "SwitchableCell.h"
#include "UsersLook.h"

#include <OptionsManager.h>

using UsersLook::localized;

// The table and its cell point back at this controller and may have other owners, so they are
// detached here. If the view was never loaded, there is nothing to detach.
ProgramVideoModeController::~ProgramVideoModeController()
{
    if (!m_tableView)
        return;
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
    for (auto* cell : m_tableView->visibleCells()) {
        if (auto* switchable = dynamic_cast<SwitchableCell*>(cell))
            switchable->setDelegate(nullptr);
    }
}

void ProgramVideoModeController::loadView()
{
    HXViewController::loadView();
    setTitle(localized("PlayVideoAtStart"));
    m_tableView = std::make_shared<UI::TableView>(view()->bounds(), UI::TableView::Style::Grouped);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(UsersLook::plainBackground());
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSeparatorColor(UsersLook::OptionsSeparator);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setRowHeight(47);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setScrollEnabled(false);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);
    // Ten points stay free on each side: a view 320 wide gives a label 300 wide. The table does
    // not scroll, so its row cannot slide under this fixed label.
    m_infoLabel = UsersLook::makeLabel({ 10, 60, view()->bounds().width() - 20, 140 }, localized("PlayVideoAtStartComment"),
        UI::Font::systemFont(16), UsersLook::CommentOrange);
    m_infoLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_infoLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    m_infoLabel->setNumberOfLines(0);
    m_infoLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    view()->addSubview(m_infoLabel);
    addStandardBackNavigationButtonWithText(localized("BackButtonTitle"));
}

std::shared_ptr<UI::TableViewCell> ProgramVideoModeController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath)
{
    auto cell = std::dynamic_pointer_cast<SwitchableCell>(table.dequeueReusableCellWithIdentifier(SwitchableCell::reuseIdentifierName));
    if (!cell) {
        cell = std::make_shared<SwitchableCell>();
        cell->setDelegate(this);
    }
    cell->setTitle(localized("PlayVideoAtStart"));
    cell->setOn(OptionsManager::manager().playVideoAtStart());
    return cell;
}

// A false result means the option was not changed, so the switch is set from the manager again
// before the notice appears.
void ProgramVideoModeController::valueChangedForCell(SwitchableCell& cell)
{
    auto& manager = OptionsManager::manager();
    if (manager.setPlayVideoAtStart(cell.isOn()))
        return;
    cell.setOn(manager.playVideoAtStart());
    UsersLook::showRefusedChange();
}
