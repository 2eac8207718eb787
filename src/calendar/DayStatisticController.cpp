/*
 * Turns a list of practice logs into a grouped table, one section of three rows per log, and
 * deletes a log once the user confirms. The section number indexes both m_logs and m_headers, so
 * reloadTable has to follow a change of the logs to bring the two back to equal length. A tap on a
 * header's button stores its section in m_editedSection, the alert's answer reads it back, and
 * only a removal the store accepted takes the log out of the list.
 */
#include "DayStatisticController.h"

#include "DayStatisticCell.h"

#include <ProgramLog.h>
#include <ProgramsManager.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <helpers/HXNSDateAdditions.h>
#include <ui/AlertView.h>

namespace {

std::string localized(char const* key)
{
    return Foundation::Strings::localized(key, "Localizable");
}

// The alert's buttons: "No" is the cancel button (index 0), so an alert that goes away without an
// answer deletes nothing; "Yes" follows it.
constexpr int YesButtonIndex = 1;

}

DayStatisticController::DayStatisticController()
{
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");

    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    m_tableView->setBackgroundColor(UI::Color::clear());
    // An empty clear view stands as the table's background, so the popover picture set above can
    // show through.
    auto plain = std::make_shared<UI::View>();
    plain->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(plain);
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setRowHeight(46);
    m_tableView->setSectionHeaderHeight(40);
    m_tableView->setSectionFooterHeight(0);
    m_tableView->setShowsVerticalScrollIndicator(false);
}

void DayStatisticController::loadView()
{
    BaseController::loadView();
    m_tableView->setFrame(view()->bounds());
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    view()->addSubview(m_tableView);
    // Logs set before the view loads appear without a further call; setLogs alone never refreshes
    // the table.
    reloadTable();
}

void DayStatisticController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    m_tableView->setFrame(view()->bounds());
}

// Headers hold nothing of their log, so they are matched by count alone. After one of three logs
// is deleted the last header goes, whichever log it was, and the other two serve sections 0 and 1.
void DayStatisticController::reloadTable()
{
    while (m_headers.size() > m_logs.size())
        m_headers.pop_back();
    while (m_headers.size() < m_logs.size()) {
        auto header = std::make_shared<DayStatisticEditView>();
        header->setDelegate(this);
        m_headers.push_back(std::move(header));
    }
    m_tableView->reloadData();
}

std::string DayStatisticController::timeAsStringForDate(Foundation::Date date)
{
    // As the interface's language writes a time: "12:00" beside a German list, not "12:00 PM".
    return HXNSDateAdditions::timeStringWithStyle(date, 1);
}

int DayStatisticController::numberOfSectionsInTableView(UI::TableView&)
{
    return int(m_logs.size());
}

int DayStatisticController::numberOfRowsInSection(UI::TableView&, int)
{
    return 3;
}

std::shared_ptr<UI::TableViewCell> DayStatisticController::cellForRowAtIndexPath(UI::TableView& tableView, UI::IndexPath indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(CellIdentifier);
    if (!cell)
        cell = std::make_shared<DayStatisticCell>(CellIdentifier);
    if (indexPath.section < 0 || size_t(indexPath.section) >= m_logs.size())
        return cell;
    auto const& log = *m_logs[size_t(indexPath.section)];
    std::string title;
    std::string detail;
    switch (indexPath.row) {
    case 0: {
        title = log.name().value_or("");
        // A missing level and an empty one are treated alike: both show the text for an individual
        // program.
        auto level = log.levelTitle().value_or("");
        detail = level.empty() ? localized("DayStatisticIndividual") : level;
        break;
    }
    case 1:
        title = localized("DayStatisticStartTime");
        detail = log.date() ? timeAsStringForDate(*log.date()) : std::string();
        break;
    default:
        title = localized("DayStatisticDuration");
        // Whole minutes, with the rest dropped: 119 seconds show as 1, and a log without a
        // duration shows 0.
        detail = Foundation::Formatter::format("%d %@", log.duration().value_or(0) / 60, localized("MinutesCutted"));
        break;
    }
    // Both texts are set on every pass, an empty one included, because a reused cell still carries
    // those of its former row.
    cell->textLabel().setText(title);
    if (auto* label = cell->detailTextLabel())
        label->setText(detail);
    return cell;
}

std::shared_ptr<UI::View> DayStatisticController::viewForHeaderInSection(UI::TableView&, int section)
{
    if (section < 0 || size_t(section) >= m_headers.size())
        return nullptr;
    return m_headers[size_t(section)];
}

void DayStatisticController::deleteButtonTappedInDayStatisticEditView(DayStatisticEditView& header)
{
    // Cleared first, so a header that is not in the list leaves -1 and a later Yes deletes
    // nothing.
    m_editedSection = -1;
    for (size_t i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i].get() == &header)
            m_editedSection = int(i);
    }
    auto alert = std::make_shared<UI::AlertView>(localized("DayStatisticDeleteLog"), "", nullptr, localized("NoButtonTitle"),
        std::vector<std::string> { localized("YesButtonTitle") });
    // The alert may outlive the list (the popover closes under it); its answer then reaches nobody.
    std::weak_ptr<UI::ViewController> weakSelf = weak_from_this();
    // The weak pointer is of the base class, so it is cast back before the answer can be handed
    // on.
    alert->onClick = [weakSelf](UI::AlertView&, int index) {
        if (auto self = std::dynamic_pointer_cast<DayStatisticController>(weakSelf.lock()))
            self->deleteAlertClickedButtonAtIndex(index);
    };
    alert->show();
}

void DayStatisticController::deleteAlertClickedButtonAtIndex(int buttonIndex)
{
    if (buttonIndex != YesButtonIndex)
        return;
    // Stops the -1 of an unmatched header as well as an index past the end of a list that became
    // shorter while the alert was open.
    if (m_editedSection < 0 || size_t(m_editedSection) >= m_logs.size())
        return;
    auto log = m_logs[size_t(m_editedSection)];
    // A removal the store refused keeps the practice in the list.
    if (!ProgramsManager::manager().removeProgramLog(log)) {
        auto alert = std::make_shared<UI::AlertView>(localized("ChangeSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
        alert->show();
        return;
    }
    // Comes after the store's removal, so list and store agree; reloadTable then drops the surplus
    // header.
    m_logs.erase(m_logs.begin() + m_editedSection);
    reloadTable();
}
