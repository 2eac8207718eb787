/*
 * Shows a list of strings in one table and holds the pending choice in m_selectedIndex until a
 * navigation button is tapped. A tap on a row stores its index and reloads the table, so the shown
 * cells go through setupCell again and the mark moves. The list and index setters do not reload,
 * so a change made after viewDidLoad needs a reload by the caller.
 */
#include "HXSingleSelectController.h"

#include <ui/SystemWords.h>

HXSingleSelectController::HXSingleSelectController()
{
    // Built here with an empty frame so that tableView() can be used before the view loads;
    // loadView gives it the real size.
    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setAllowsSelectionDuringEditing(true);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
}

void HXSingleSelectController::loadView()
{
    HXViewController::loadView();
    auto& root = view();
    UI::Rect bounds = root->bounds();
    m_tableView->setFrame({ 0, 0, bounds.width(), bounds.height() });
    root->addSubview(m_tableView);
    addRightStandardNavigationButtonWithText(UI::SystemWords::text("Done"));
    addLeftStandardNavigationButtonWithText(UI::SystemWords::text("Cancel"));
}

void HXSingleSelectController::viewDidLoad()
{
    HXViewController::viewDidLoad();
    m_tableView->reloadData();
}

std::shared_ptr<UI::TableViewCell> HXSingleSelectController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("identifier");
    if (!cell) {
        cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "identifier");
        cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
        // The image is asked for only when a cell is made; a reused cell keeps its image view, and
        // setupCell just shows or hides it.
        if (auto image = checkmarkImage())
            cell->setAccessoryView(std::make_shared<UI::ImageView>(image));
    }
    setupCell(*cell, indexPath);
    return cell;
}

void HXSingleSelectController::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    // A row past the end gets empty text: with three strings, row 3 would otherwise read outside
    // the vector.
    cell.textLabel().setText(indexPath.row < int(m_list.size()) ? m_list[size_t(indexPath.row)] : std::string());
    auto const& mark = cell.accessoryView();
    if (mark) {
        // Cleared first, because a reused cell may still carry the mark of the chosen row.
        mark->setHidden(true);
        mark->setAlpha(0);
    } else {
        cell.setAccessoryType(UI::TableViewCell::AccessoryType::None);
    }
    if (indexPath.row != m_selectedIndex)
        return;
    if (mark) {
        mark->setHidden(false);
        mark->setAlpha(1);
    } else {
        cell.setAccessoryType(UI::TableViewCell::AccessoryType::Checkmark);
    }
}

void HXSingleSelectController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    m_selectedIndex = indexPath.row;
    table.reloadData();
}

void HXSingleSelectController::rightNavigationButtonTapped()
{
    if (!m_delegate)
        return;
    if (m_selectedIndex < 0 || m_selectedIndex >= int(m_list.size())) {
        m_delegate->willDismissHXSingleSelectController(*this);
        return;
    }
    m_delegate->hxSingleSelectControllerDidSelectItemAtIndex(*this, m_selectedIndex);
}

void HXSingleSelectController::leftNavigationButtonTapped()
{
    if (m_delegate)
        m_delegate->willDismissHXSingleSelectController(*this);
}
