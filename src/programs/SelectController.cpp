/*
 * Runs a grouped table of tickable rows over an array of section dictionaries, each holding its
 * rows, a multiselect flag and perhaps a header. The static helpers build and read that format,
 * while sectionAt and rowsAt give the table callbacks checked pointers into the array itself. A
 * tap therefore changes the array in place, brings the cells on screen into line and then tells
 * the delegate, which can read the result with checkedRows. Cells hold no state of their own and
 * are filled from the array whenever the table asks for one.
 */
#include "SelectController.h"

#include "SelectCell.h"

#include <screens/TapSoundPlayer.h>

SelectController::SelectController()
{
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");

    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    auto background = std::make_shared<UI::View>();
    background->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(background);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setRowHeight(46);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
}

SelectController::~SelectController()
{
    // The table is a shared object and may outlive the picker, so it must not keep pointers to it.
    m_tableView->setDelegate(nullptr);
    m_tableView->setDataSource(nullptr);
}

Foundation::Value SelectController::row(std::string title, bool checked, Foundation::Dictionary extra)
{
    // Set after the extras, so a "title" or "checked" among them is overwritten by the arguments.
    extra.set("title", std::move(title));
    extra.set("checked", checked);
    return extra;
}

Foundation::Value SelectController::section(Foundation::Array rows, bool multiselect, std::optional<std::string> header)
{
    Foundation::Dictionary section;
    section.set("rows", std::move(rows));
    section.set("multiselect", multiselect);
    // Leaving the key out is what marks a section without a header; headerOf then answers nullopt
    // and the table shows only a gap.
    if (header)
        section.set("header", std::move(*header));
    return section;
}

std::vector<size_t> SelectController::checkedRows(Foundation::Value const& section)
{
    std::vector<size_t> checked;
    auto const& rows = section["rows"].asArray();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]["checked"].toBool())
            checked.push_back(i);
    }
    return checked;
}

Foundation::Value* SelectController::sectionAt(int section) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. An entry that is
    // not a dictionary counts as no section, so callers need only test for null.
    if (!m_sections || section < 0 || size_t(section) >= m_sections->size())
        return nullptr;
    auto& value = (*m_sections)[size_t(section)];
    return value.isDictionary() ? &value : nullptr;
}

Foundation::Array* SelectController::rowsAt(int section) const
{
    auto* value = sectionAt(section);
    if (!value)
        return nullptr;
    auto* rows = value->dictionary().find("rows");
    return rows && rows->isArray() ? &rows->array() : nullptr;
}

std::optional<std::string> SelectController::headerOf(int section) const
{
    auto* value = sectionAt(section);
    if (!value)
        return std::nullopt;
    auto const& header = (*value)["header"];
    if (!header.isString())
        return std::nullopt;
    return header.asString();
}

void SelectController::loadView()
{
    BaseController::loadView();
    view()->setAutoresizingMask(UI::View::FlexibleSize);
    // The labels must exist before the table asks for them, as viewForHeaderInSection answers null
    // for a section without one. The reload in turn comes before the content height is read for
    // the popover.
    reloadTableViewHeaders();
    m_tableView->reloadData();
    // A popover shows every row without scrolling.
    setContentSizeForViewInPopover({ view()->frame().width(), m_tableView->contentSize().height });
    m_tableView->setFrame(view()->bounds());
    view()->addSubview(m_tableView);
}

void SelectController::reloadTableViewHeaders()
{
    size_t count = m_sections ? m_sections->size() : 0;
    // Keeps one label per section and reuses those already made: going from three sections to two
    // drops the last label. Texts are not set here but each time the table asks for a header.
    while (m_tableViewHeaders.size() > count)
        m_tableViewHeaders.pop_back();
    while (m_tableViewHeaders.size() < count) {
        auto label = std::make_shared<UI::Label>();
        label->setBackgroundColor(UI::Color::clear());
        label->setFont(UI::Font::boldSystemFont(18));
        label->setTextColor(UI::Color::white());
        label->setTextAlignment(UI::TextAlignment::Center);
        label->setShadow(UI::Color::rgb255(128, 128, 128), { 0, -1 });
        m_tableViewHeaders.push_back(std::move(label));
    }
}

int SelectController::numberOfSectionsInTableView(UI::TableView&)
{
    return m_sections ? int(m_sections->size()) : 0;
}

int SelectController::numberOfRowsInSection(UI::TableView&, int section)
{
    auto* rows = rowsAt(section);
    return rows ? int(rows->size()) : 0;
}

std::shared_ptr<UI::TableViewCell> SelectController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<SelectCell>(table.dequeueReusableCellWithIdentifier(CellIdentifier));
    if (!cell)
        cell = std::make_shared<SelectCell>(CellIdentifier);
    auto* rows = rowsAt(indexPath.section);
    // A row outside the array reads as the null value; a negative index becomes huge in the cast
    // and fails the same test.
    Foundation::Value const& row = rows && size_t(indexPath.row) < rows->size() ? (*rows)[size_t(indexPath.row)] : Foundation::Value::null();
    cell->setTitle(row["title"].toString());
    // Both branches are needed, because a reused cell still carries the tick of the row it showed
    // before.
    if (row["checked"].toBool())
        cell->check();
    else
        cell->uncheck();
    return cell;
}

double SelectController::heightForHeaderInSection(UI::TableView&, int section)
{
    return headerOf(section) ? HeaderHeight : GapHeight;
}

std::shared_ptr<UI::View> SelectController::viewForHeaderInSection(UI::TableView&, int section)
{
    auto header = headerOf(section);
    if (!header || size_t(section) >= m_tableViewHeaders.size())
        return nullptr;
    auto const& label = m_tableViewHeaders[size_t(section)];
    label->setText(*header);
    return label;
}

void SelectController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto* section = sectionAt(indexPath.section);
    auto* rows = rowsAt(indexPath.section);
    if (!section || !rows || indexPath.row < 0 || size_t(indexPath.row) >= rows->size())
        return;
    auto& row = (*rows)[size_t(indexPath.row)];
    auto* cell = dynamic_cast<SelectCell*>(table.cellForRowAtIndexPath(indexPath));
    bool checked = row["checked"].toBool();
    bool newValue = true;
    if ((*section)["multiselect"].toBool()) {
        TapSoundPlayer::playInstalledTap();
        newValue = !checked;
        if (cell)
            newValue ? cell->check() : cell->uncheck();
    } else {
        // In a single-choice section a tap on the ticked row does nothing at all: no sound, no
        // call to the delegate, and the choice cannot be emptied.
        if (checked)
            return;
        TapSoundPlayer::playInstalledTap();
        // Clears every ticked row rather than stopping at the first, so data that arrives with
        // several ticks ends with one. With row 0 ticked and row 2 tapped, row 0 is cleared here
        // and row 2 is set below.
        for (size_t i = 0; i < rows->size(); ++i) {
            auto& other = (*rows)[i];
            if (!other["checked"].toBool())
                continue;
            if (other.isDictionary())
                other.dictionary().set("checked", false);
            // A row without a cell at the moment needs nothing more: cellForRowAtIndexPath reads
            // its state from the array later.
            if (auto* otherCell = dynamic_cast<SelectCell*>(table.cellForRowAtIndexPath({ indexPath.section, int(i) })))
                otherCell->uncheck();
        }
        if (cell)
            cell->check();
    }
    // Written before the delegate is called, so that it finds the new choice in the array.
    if (row.isDictionary())
        row.dictionary().set("checked", newValue);
    // The delegate may let go of the picker.
    auto self = weak_from_this().lock();
    if (m_delegate)
        m_delegate->didSelectRow();
}
