/*
 * Lets the reader pick a period of the magazine's archive and hands its start and end to a
 * delegate. The first screen reports the last week or month at once, or pushes a chooser built on
 * the same table, whose rows hold the two ends and whose right button reports them. A row of the
 * chooser opens a date controller, and the answer goes to the row still selected. The tablet
 * classes change colours and popover size, and push the date controller where the phone presents
 * it modally.
 */
#include "MagazineArchiveViewController.h"

#include <helpers/HXNSDateAdditions.h>

#include <foundation/DateSource.h>
#include <foundation/Strings.h>
#include <ui/Image.h>
#include <ui/NavigationController.h>
#include <ui/TableViewCell.h>

namespace {

constexpr char const* Table = "HXMagazineLocalization";

std::string localized(char const* key)
{
    return Foundation::Strings::localized(key, Table);
}

}

MagazineArchiveViewController::MagazineArchiveViewController() = default;

MagazineArchiveViewController::~MagazineArchiveViewController()
{
    // The table was given this object as data source and delegate and may be held elsewhere too,
    // so both are cleared before the controller goes. It is null when the view was never loaded.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

bool MagazineArchiveViewController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait || isTabletForm();
}

void MagazineArchiveViewController::loadView()
{
    // Must run first: the container takes its size from the view made here. The container joins
    // that view only in viewDidLoad.
    HXViewController::loadView();
    m_containerView = std::make_shared<UI::View>(view()->bounds());
    m_containerView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView = std::make_shared<UI::TableView>(m_containerView->bounds(), UI::TableView::Style::Plain);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setRowHeight(44);
    m_containerView->addSubview(m_tableView);
}

void MagazineArchiveViewController::viewDidLoad()
{
    HXViewController::viewDidLoad();
    setTitle(localized("Magazine_ArchiveTitle"));
    // A clear table lets the container's pattern show through behind the rows.
    m_tableView->setBackgroundColor(UI::Color::clear());
    if (auto pattern = UI::Image::imageNamed("magazine_article_background.png"))
        m_containerView->setBackgroundColor(UI::Color::patternImage(pattern));
    m_containerView->setFrame(view()->bounds());
    view()->addSubview(m_containerView);
    m_tableView->setSeparatorColor(UI::Color::rgb255(226, 197, 161));
}

std::shared_ptr<UI::TableViewCell> MagazineArchiveViewController::makeCell(UI::TableView& table)
{
    auto cell = table.dequeueReusableCellWithIdentifier(CellIdentifier);
    if (!cell) {
        // Value1 has a detail label beside the title, which the chooser uses for its dates.
        cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Value1, CellIdentifier);
        cell->setBackgroundColor(UI::Color::white());
    }
    return cell;
}

std::shared_ptr<UI::TableViewCell> MagazineArchiveViewController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    // Listed in the order of the row numbers that didSelectRowAtIndexPath tests, so the two must
    // change together.
    static constexpr char const* keys[] = { "Magazine_WeekTitle", "Magazine_MonthTitle", "Magazine_ChooseDateTitle" };
    auto cell = makeCell(table);
    if (indexPath.row >= 0 && indexPath.row < 3)
        cell->textLabel().setText(localized(keys[indexPath.row]));
    return cell;
}

void MagazineArchiveViewController::report(std::optional<Foundation::Date> from, std::optional<Foundation::Date> to)
{
    if (m_delegate)
        m_delegate->magazineArchiveViewController(*this, from, to);
}

void MagazineArchiveViewController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    // The clock is read once, so both ends of a period rest on the same moment. On 15 May, row 0
    // asks for 7 days back and reports 8 May to 15 May; row 1 reports 15 April to 15 May.
    auto now = Foundation::DateSource::now();
    if (indexPath.row == 0) {
        report(HXNSDateAdditions::dayDateByAddingNumberOfDays(now, -7), now);
        return;
    }
    if (indexPath.row == 1) {
        report(HXNSDateAdditions::dayDateByAddingNumberOfMonths(now, -1), now);
        return;
    }
    if (indexPath.row != 2)
        return;
    std::shared_ptr<MagazineArchiveChooseDateViewController> chooser;
    if (isTabletForm())
        chooser = std::make_shared<MagazineArchiveChooseDateViewController_iPad>();
    else
        chooser = std::make_shared<MagazineArchiveChooseDateViewController>();
    // The chooser gets this screen's own delegate, so its range goes straight there and does not
    // pass back through this screen.
    chooser->setDelegate(m_delegate);
    // Set before the push, because the chooser's viewDidLoad fills in only the dates that are
    // still empty.
    chooser->setFromDate(m_fromDate);
    chooser->setToDate(m_toDate);
    chooser->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    if (auto* navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

void MagazineArchiveViewController_iPad::loadView()
{
    MagazineArchiveViewController::loadView();
    setContentSizeForViewInPopover({ 320, 240 });
}

void MagazineArchiveViewController_iPad::viewDidLoad()
{
    MagazineArchiveViewController::viewDidLoad();
    // Follows the base class, which has just set the pattern and its separator colour; done
    // earlier, these two would be overwritten.
    containerView()->setBackgroundColor(UI::Color::white());
    tableView()->setSeparatorColor(UI::Color::white(224.0 / 255));
}

void MagazineArchiveChooseDateViewController::viewDidLoad()
{
    MagazineArchiveViewController::viewDidLoad();
    // The end is settled first because a missing start is counted back from it: with only an end
    // of 20 June given, the start becomes 20 May. Dates already given are kept.
    if (!m_toDate)
        m_toDate = Foundation::DateSource::now();
    if (!m_fromDate)
        m_fromDate = HXNSDateAdditions::dayDateByAddingNumberOfMonths(*m_toDate, -1);
    setTitle(localized("Magazine_ChooseDateTitle"));
    addRightStandardNavigationButtonWithText(localized("Magazine_DoneButtonTitle"));
}

std::shared_ptr<UI::TableViewCell> MagazineArchiveChooseDateViewController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = makeCell(table);
    bool from = indexPath.row == 0;
    cell->textLabel().setText(localized(from ? "Magazine_FromTitle" : "Magazine_ToTitle"));
    auto date = from ? m_fromDate : m_toDate;
    // An empty date still sets an empty text, so a reused cell does not keep the date it showed
    // before.
    if (auto* detail = cell->detailTextLabel())
        detail->setText(date ? HXNSDateAdditions::dayStringWithStyle(*date, 2) : std::string());
    return cell;
}

void MagazineArchiveChooseDateViewController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    // Held in a member so that closePicker can let go of it once the date controller is done.
    m_picker = std::make_shared<DateController_iPhone>();
    bool from = indexPath.row == 0;
    m_picker->setTitle(localized(from ? "Magazine_FromTitle" : "Magazine_ToTitle"));
    m_picker->setDelegate(this);
    // Called for its effect alone: it loads the view before picker() is used on the next line.
    m_picker->view();
    m_picker->picker()->setDatePickerMode(UI::DatePicker::Mode::Date);
    m_picker->setStartDate((from ? m_fromDate : m_toDate).value_or(Foundation::DateSource::now()));
    auto navigation = std::make_shared<UI::NavigationController>(m_picker);
    // The modal bar takes the tint of the bar beneath it, when there is one.
    if (auto* own = navigationController())
        navigation->navigationBar().setTintColor(own->navigationBar().tintColor());
    presentModalViewController(navigation, true);
}

void MagazineArchiveChooseDateViewController::dateControllerDidSelectDate(DateController&, Foundation::Date date)
{
    // The table's selection is the record of which end is being edited, so it is read before
    // reloadData, which clears it. Row 0 sets the start, anything else the end.
    auto selected = tableView()->indexPathForSelectedRow();
    if (selected && selected->row == 0)
        m_fromDate = date;
    else
        m_toDate = date;
    tableView()->reloadData();
    closePicker();
}

// Closing without a choice leaves both dates as they were.
void MagazineArchiveChooseDateViewController::willDismissDateController(DateController&)
{
    closePicker();
}

void MagazineArchiveChooseDateViewController::closePicker()
{
    dismissModalViewControllerAnimated(true);
    m_picker.reset();
}

void MagazineArchiveChooseDateViewController::rightNavigationButtonTapped()
{
    // viewDidLoad has filled in whatever was missing, so opening the chooser with no dates and
    // tapping at once reports the month up to now.
    report(m_fromDate, m_toDate);
}

void MagazineArchiveChooseDateViewController_iPad::loadView()
{
    MagazineArchiveChooseDateViewController::loadView();
    setContentSizeForViewInPopover({ 320, 240 });
}

void MagazineArchiveChooseDateViewController_iPad::viewDidLoad()
{
    MagazineArchiveChooseDateViewController::viewDidLoad();
    containerView()->setBackgroundColor(UI::Color::white());
    tableView()->setSeparatorColor(UI::Color::white(224.0 / 255));
}

// Prepares the date controller as the phone class does, but pushes it on the navigation stack with
// this screen's popover size, so the popover keeps its dimensions.
void MagazineArchiveChooseDateViewController_iPad::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    m_picker = std::make_shared<DateController_iPad>();
    bool from = indexPath.row == 0;
    m_picker->setTitle(localized(from ? "Magazine_FromTitle" : "Magazine_ToTitle"));
    m_picker->setDelegate(this);
    m_picker->view();
    m_picker->picker()->setDatePickerMode(UI::DatePicker::Mode::Date);
    m_picker->setStartDate((from ? m_fromDate : m_toDate).value_or(Foundation::DateSource::now()));
    m_picker->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    if (auto* navigation = navigationController())
        navigation->pushViewController(m_picker, true);
}

void MagazineArchiveChooseDateViewController_iPad::closePicker()
{
    // Undoes the push made in didSelectRowAtIndexPath. The inherited date callbacks end in
    // closePicker, so the way of closing must match the way of opening.
    if (auto* navigation = navigationController())
        navigation->popToViewController(this, true);
    m_picker.reset();
}
