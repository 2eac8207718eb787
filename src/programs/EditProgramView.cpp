/*
 * Shows a program's name, total minutes and steps, and keeps the steps being edited in
 * m_editItems, which the table reads by row. When typing starts in a row, the view remembers the
 * step's index and the cell; when it ends, the text is read, checked and committed to that index,
 * and the row and the total are refreshed. Because an index is remembered, the methods that
 * replace, move or delete steps call endEditing before they touch the list. endEditing also tells
 * the caller whether the typed value was refused, which the controller asks before saving.
 */
#include "EditProgramView.h"
#include "ProgramsText.h"

#include "EditStepRules.h"

#include <Asana.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <graphics/HXUILabelAdditions.h>
#include <helpers/NameLimits.h>
#include <ui/AlertView.h>
#include <ui/KeyboardAvoidance.h>
#include <ui/Screen.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>

// Both kinds of row share this identifier, so a dequeued row may be of the other kind;
// cellForRowAtIndexPath finds that out by casting.
static constexpr char const* CellIdentifier = "CellIdentifier";


EditProgramView::EditProgramView()
    : UI::View(UI::Screen::bounds())
{
    // The view starts at the screen's size, so the frames below are worked out for that width and
    // the autoresizing masks adapt them to the real one.
    double w = bounds().size.width;
    setBackgroundColor(UI::Color::clear());

    m_nameCaptionLabel = std::make_shared<UI::Label>(UI::Rect { 10, 0, w - 20, 26 });
    m_nameCaptionLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_nameCaptionLabel->setBackgroundColor(UI::Color::clear());
    m_nameCaptionLabel->setTextColor(UI::Color::rgb255(255, 186, 0));
    m_nameCaptionLabel->setFont(UI::Font::boldSystemFont(16));
    m_nameCaptionLabel->setShadow(UI::Color::black(), { 0, -1 });
    m_nameCaptionLabel->setText(localized("ProgramName"));
    addSubview(m_nameCaptionLabel);

    m_programTextField = std::make_shared<UI::TextField>(UI::Rect { 10, 30, w - 20, 31 });
    m_programTextField->setAutoresizingMask(UI::View::FlexibleWidth);
    m_programTextField->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    m_programTextField->setContentVerticalAlignment(UI::Control::ContentVerticalAlignment::Center);
    m_programTextField->setTextColor(UI::Color::black());
    m_programTextField->setFont(UI::Font::systemFont(14));
    m_programTextField->setDelegate(this);
    m_programTextField->setReturnKeyType(UI::TextField::ReturnKeyType::Done);
    m_programTextField->setTag(ProgramNameFieldTag);
    NameLimits::makeNameField(*m_programTextField);
    addSubview(m_programTextField);

    // The empty frame is only a start: layoutSubviews sets the real one from the header's position
    // and the height of the content.
    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    auto plain = std::make_shared<UI::View>();
    plain->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(plain);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setRowHeight(65);
    m_tableView->setSectionHeaderHeight(0);
    m_tableView->setSectionFooterHeight(0);
    // Editing is on from the start, so the rows come with their value fields and delete controls,
    // and the comment label stays hidden until editing is turned off.
    m_tableView->setEditing(true);
    m_tableView->setShowsVerticalScrollIndicator(false);
    addSubview(m_tableView);

    auto countBack = UI::Image::imageNamed("form_count_back.png");
    double countHeight = countBack ? countBack->size().height : 0;
    m_durationBackground = std::make_shared<UI::ImageView>(countBack ? countBack->stretchableImage(14, 0) : nullptr);
    m_durationBackground->setFrame({ w - 90, 64, 80, countHeight });
    m_durationBackground->setAutoresizingMask(UI::View::FlexibleLeftMargin);
    addSubview(m_durationBackground);

    m_durationLabel = std::make_shared<UI::Label>(m_durationBackground->frame());
    m_durationLabel->setAutoresizingMask(UI::View::FlexibleLeftMargin);
    m_durationLabel->setBackgroundColor(UI::Color::clear());
    m_durationLabel->setFont(UI::Font::fontWithName("Georgia-Italic", 15));
    m_durationLabel->setTextColor(UI::Color::rgb255(255, 170, 254));
    m_durationLabel->setTextAlignment(UI::TextAlignment::Center);
    addSubview(m_durationLabel);

    // The two buttons take x 5 to 105 and 108 to 208, on the row at y 64 that the duration shares
    // at its right end.
    m_printButton = makeButton(localized("PrintButtonTitle"), 5);
    m_printButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { printButtonTapped(); });
    addSubview(m_printButton);
    m_shareButton = makeButton(localized("ShareButtonTitle"), 108);
    m_shareButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { shareButtonTapped(); });
    addSubview(m_shareButton);
    // Side by side the two read as a pair: both titles take the size at which the longer one fits
    // ("Поделиться"), rather than each its own.
    double titleWidth = m_printButton->frame().width() - 12;
    UI::Font titleFont = m_printButton->titleLabel().font();
    auto fits = [&](UI::Font const& font) {
        return font.sizeOfText(m_printButton->currentTitle()).width <= titleWidth
            && font.sizeOfText(m_shareButton->currentTitle()).width <= titleWidth;
    };
    // The size drops a point at a time until both titles fit in 88 points, the button's 100 less
    // 12. If 15 and 14 are too wide and 13 fits, both titles get 13. The loop stops at 12, the
    // same floor that makeButton gives the labels.
    while (titleFont.pointSize() > 12 && !fits(titleFont))
        titleFont = titleFont.withSize(titleFont.pointSize() - 1);
    for (auto const& button : { m_printButton, m_shareButton })
        button->titleLabel().setFont(titleFont);

    // The field ends at 30 + 31 = 61, so the header starts at 111, leaving room for the row of
    // buttons between them, and ends at 141.
    double headerY = m_programTextField->frame().maxY() + 10 + 40;
    // This header is a plain subview above the table and not a section header of it, so it stays
    // put while the steps scroll; layoutSubviews hangs the table from its bottom edge.
    m_sectionHeaderView = std::make_shared<UI::View>(UI::Rect { 10, headerY, w - 20, 30 });
    m_sectionHeaderView->setAutoresizingMask(UI::View::FlexibleWidth);
    m_sectionHeaderView->setBackgroundColor(UI::Color::clear());
    auto caption = std::make_shared<UI::Label>(UI::Rect { { 0, 0 }, m_sectionHeaderView->bounds().size });
    caption->setAutoresizingMask(UI::View::FlexibleWidth);
    caption->setBackgroundColor(UI::Color::clear());
    caption->setTextColor(UI::Color::rgb255(255, 186, 0));
    caption->setFont(UI::Font::boldSystemFont(16));
    caption->setShadow(UI::Color::black(), { 0, -1 });
    caption->setText(localized("QuickRecipesProgramAsanas"));
    m_sectionHeaderView->addSubview(caption);
    auto editNormal = UI::Image::imageNamed("myprograms_edit_asanas_normal.png");
    UI::Size editSize = editNormal ? editNormal->size() : UI::Size { 60, 30 };
    UI::Size header = m_sectionHeaderView->bounds().size;
    // Our button pictures carry no word, so the button says what it does; the picture stretches to
    // the word's width ("Bearbeiten"), and the caption ends before the button, shrinking as it must.
    m_editButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    m_editButton->setTitle(localized("EditButtonTitle"));
    m_editButton->titleLabel().setFont(UI::Font::boldSystemFont(13));
    // The button is as wide as its picture or as its word plus 12, whichever is more: with a
    // picture of 60 and a word of 61.3 it is 62 + 12 = 74.
    double editWidth = std::max(editSize.width, std::ceil(m_editButton->titleLabel().font().sizeOfText(m_editButton->currentTitle()).width) + 12);
    m_editButton->setFrame({ header.width - 10 - editWidth, header.height - editSize.height, editWidth, editSize.height });
    m_editButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleTopMargin);
    // The cap ends just short of the picture's middle, 29 for a width of 60, so the stretching
    // falls in the centre and the ends keep their shape. The highlighted picture uses the same
    // cap.
    int cap = int(editSize.width / 2) - 1;
    m_editButton->setBackgroundImage(editNormal ? editNormal->stretchableImage(cap, 0) : nullptr, UI::Control::Normal);
    auto editHighlighted = UI::Image::imageNamed("myprograms_edit_asanas_highlighted.png");
    m_editButton->setBackgroundImage(editHighlighted ? editHighlighted->stretchableImage(cap, 0) : nullptr, UI::Control::Highlighted);
    // The caption stops 5 points before the button. As the header widens, the caption grows and
    // the button moves by the same amount, so the gap holds.
    caption->setFrame({ 0, 0, m_editButton->frame().x() - 5, header.height });
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setMinimumFontSize(11);
    m_editButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { editButtonTapped(); });
    m_sectionHeaderView->addSubview(m_editButton);
    addSubview(m_sectionHeaderView);

    m_commentLabel = std::make_shared<UI::Label>();
    m_commentLabel->setBackgroundColor(UI::Color::clear());
    m_commentLabel->setFont(UI::Font::italicSystemFont(13));
    m_commentLabel->setNumberOfLines(0);
    m_commentLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_commentLabel->setTextColor(UI::Color::rgb255(236, 161, 213));
    m_commentLabel->setTextAlignment(UI::TextAlignment::Center);
    m_commentLabel->setText(localized("EditCommentDescription", "Localizable_iPad"));
    addSubview(m_commentLabel);

    // Has to come last, since it touches the duration label, the Edit button, the header and the
    // table.
    reloadTable();
}

EditProgramView::~EditProgramView()
{
    // The table and the field were given this view as a plain pointer, and another holder of their
    // shared pointers could keep them past its end.
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
    m_programTextField->setDelegate(nullptr);
}

std::shared_ptr<UI::Button> EditProgramView::makeButton(std::string const& title, double x)
{
    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_program_highlighted.png");
    auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom,
        UI::Rect { x, 64, 100, normal ? normal->size().height : 40 });
    button->setBackgroundImage(normal ? normal->stretchableImage(10, 0) : nullptr, UI::Control::Normal);
    button->setBackgroundImage(highlighted ? highlighted->stretchableImage(10, 0) : nullptr, UI::Control::Highlighted);
    button->setTitle(title);
    button->setTitleShadowColor(UI::Color::gray());
    button->titleLabel().setShadow(UI::Color::gray(), { 0, -1 });
    // Two buttons and the duration share the row: titles longer than the buttons shrink (both to
    // one size, see above), down to 12 points.
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->titleLabel().setMinimumFontSize(12);
    return button;
}

void EditProgramView::setEditItems(std::vector<EditItem> items)
{
    // A value being typed belongs to the steps it was typed for.
    endEditing();
    m_selectedItem.reset();
    // The table is not told here: it keeps its old rows until the caller runs reloadTable, as
    // loadSteps does right after.
    m_editItems = std::move(items);
}

void EditProgramView::setShowDuratons(bool show)
{
    // The flag decides which class of cell a row gets, so a change needs the rows built again.
    m_showDuratons = show;
    reloadTable();
}

bool EditProgramView::editing() const
{
    return m_tableView->isEditing();
}

void EditProgramView::setEditing(bool editing)
{
    // The order matters: endEditing does nothing once the table is out of editing mode, so
    // switching first would leave the typed value uncommitted.
    endEditing();
    m_tableView->setEditing(editing);
    setNeedsLayout();
}

std::string EditProgramView::programName() const
{
    return m_programTextField->text();
}

void EditProgramView::setProgramName(std::string name)
{
    m_programTextField->setText(std::move(name));
}

void EditProgramView::reloadTable()
{
    // What is being typed belongs to the step it was typed for, not to the row that shows it next.
    endEditing();
    // Counted after the typing has ended, so a value just committed is in the total.
    reloadProgramDuration();
    // endEditing leaves the index set when the cell it belonged to is gone, and after a reload it
    // could stand for another step.
    m_selectedItem.reset();
    bool hasSteps = !m_editItems.empty();
    m_editButton->setEnabled(hasSteps);
    m_sectionHeaderView->setHidden(!hasSteps);
    m_tableView->reloadData();
    setNeedsLayout();
}

void EditProgramView::reloadProgramDuration()
{
    m_durationLabel->setText(Foundation::Formatter::format("%d %@", EditStepRules::totalMinutes(m_editItems), localized("MinutesCutted")));
}

void EditProgramView::selectPoseAtIndex(int index)
{
    if (index < 0 || size_t(index) >= m_editItems.size())
        return;
    m_tableView->selectRowAtIndexPath(UI::IndexPath { 0, index }, false, UI::TableView::ScrollPosition::None);
}

bool EditProgramView::endEditing()
{
    // With no value being typed there is nothing to refuse, so the answer is true. Otherwise the
    // cell gives up the keyboard, which leads to didEndDurationEditingInCell, and that raises
    // m_typingRefused for a value it rejects. A refusal is reported once: the index is cleared by
    // then, so the next call returns true and the step has its earlier value.
    if (!m_tableView->isEditing() || !m_selectedItem)
        return true;
    m_typingRefused = false;
    if (auto cell = std::dynamic_pointer_cast<EditPoseCell>(m_editingCell.lock()))
        cell->endValueEditing();
    return !m_typingRefused;
}

void EditProgramView::updateScrollPosition()
{
    if (!m_tableView->isEditing() || m_scrolling || !m_selectedItem)
        return;
    // Scrolls only when the row being typed in is not wholly visible: with 130 to 430 showing, a
    // row from 390 to 455 is moved and one from 325 to 390 is left alone.
    UI::IndexPath path { 0, int(*m_selectedItem) };
    UI::Rect row = m_tableView->rectForRowAtIndexPath(path);
    UI::Rect visible = m_tableView->bounds();
    if (row.isEmpty() || (row.y() >= visible.y() && row.maxY() <= visible.maxY()))
        return;
    // The panel is already shorter by what the keyboard covers, so whether it covers anything is asked
    // of the whole window.
    UI::View const* screen = window();
    // On while the scroll runs; off at once when nothing could move (the row already as far as the
    // content allows), since such a scroll never ends.
    m_scrolling = true;
    // The flag is already up during the call, so an updateScrollPosition set off by it returns at
    // once; the result then replaces it.
    m_scrolling = UI::KeyboardAvoidance::scrollRowClearOfKeyboard(*m_tableView, path, UI::TableView::ScrollPosition::Middle, true,
        UI::KeyboardAvoidance::currentFrame(), screen ? *screen : static_cast<UI::View const&>(*this));
}

void EditProgramView::editButtonTapped()
{
    // Ends the typing and clears the selection before the delegate hears of the tap. The editing
    // mode is not switched here.
    reloadTable();
    if (m_delegate)
        m_delegate->editButtonTouchedInEditProgramView(*this);
}

void EditProgramView::shareButtonTapped()
{
    if (m_delegate)
        m_delegate->shareButtonTappedInEditProgramView(*this);
}

void EditProgramView::printButtonTapped()
{
    if (m_delegate)
        m_delegate->printButtonTappedInEditProgramView(*this);
}

void EditProgramView::layoutSubviews()
{
    UI::View::layoutSubviews();
    // Kept from before the new frame, to tell below whether the table has shrunk.
    double old = m_tableView->frame().height();
    double width = bounds().size.width - 20;
    double comment = HXUILabelAdditions::contentHeightForWidth(*m_commentLabel, float(width));
    double y = m_sectionHeaderView->frame().maxY();
    // What is left under the header after the comment and its margins of 10 above and below. With
    // a height of 700, a header ending at 141 and a comment of 40, that is 700 - 201 = 499.
    double h = bounds().size.height - (y + comment + 20);
    // On a short panel the list takes the comment's room as well: a height of 320 leaves 119,
    // which becomes 179, and the comment then lies below the panel's edge.
    if (h < 150 && !m_editItems.empty())
        h += comment + 20;
    double content = m_tableView->contentSize().height;
    // A list shorter than its room shrinks to its content and stops scrolling, so the comment sits
    // right under the last step: content of 195 puts it at 141 + 195 + 10 = 346.
    if (content < h) {
        h = content;
        m_tableView->setScrollEnabled(false);
    } else {
        m_tableView->setScrollEnabled(true);
    }
    // A very low panel can make the room negative, which must not reach the frame.
    h = std::max(0.0, h);
    m_tableView->setFrame({ 10, y, width, h });
    // A table that lost height may have cut off the row being typed in. The frame has to be set
    // first, since the check reads the table's bounds.
    if (h < old)
        updateScrollPosition();
    m_commentLabel->setFrame({ 10, y + h + 10, width, comment });
    // The comment tells to tap Edit: it shows only while there is an Edit button (a step) and the list
    // is not already being edited. Its room stays, so the list lies the same either way.
    m_commentLabel->setHidden(m_editItems.empty() || m_tableView->isEditing());
}

int EditProgramView::numberOfRowsInSection(UI::TableView&, int)
{
    return int(m_editItems.size());
}

void EditProgramView::showStep(EditPoseCell& cell, EditItem const& item)
{
    // The unit is chosen from the same number that is shown, so the two are worked out together
    // and stay in agreement.
    int64_t shown = EditStepRules::shownValue(item, EditStepRules::breathingVideoSeconds(item.asana()));
    cell.setDuration(shown);
    cell.setDimensionText(localized(EditStepRules::unitKey(item, shown).c_str()));
}

std::shared_ptr<UI::TableViewCell> EditProgramView::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto reused = table.dequeueReusableCellWithIdentifier(CellIdentifier);
    // A row that scrolled away while its value was typed hands the value to its step before it
    // shows another.
    if (reused && reused == m_editingCell.lock())
        endEditing();
    // A row outside the list gives a cell with no name or picture instead of a read past the end
    // of the vector.
    bool inRange = indexPath.row >= 0 && size_t(indexPath.row) < m_editItems.size();
    auto const* item = inRange ? &m_editItems[size_t(indexPath.row)] : nullptr;
    auto const* asana = item ? item->asana().get() : nullptr;
    if (m_showDuratons) {
        // The cast gives null both when nothing was dequeued and when the row is a PoseCell, and a
        // new cell is made in either case.
        auto cell = std::dynamic_pointer_cast<EditPoseCell>(reused);
        if (!cell) {
            cell = std::make_shared<EditPoseCell>(CellIdentifier);
            cell->setDelegate(this);
        }
        cell->setShowsReorderControl(true);
        cell->setEditing(table.isEditing());
        cell->setThumbFile(asana ? asana->thumbPath() : std::nullopt);
        cell->setSanskritName(asana ? asana->localizedSanskritName() : std::string());
        if (item)
            showStep(*cell, *item);
        return cell;
    }
    // The same check the other way round: a dequeued EditPoseCell is not used for this kind of
    // row.
    auto cell = std::dynamic_pointer_cast<PoseCell>(reused);
    if (!cell) {
        cell = std::make_shared<PoseCell>(CellIdentifier);
        cell->setDelegate(this);
    }
    cell->setShowsReorderControl(true);
    cell->setThumbFile(asana ? asana->thumbPath() : std::nullopt);
    cell->setSanskritName(asana ? asana->localizedSanskritName() : std::string());
    cell->setName(asana ? asana->localizedName() : std::string());
    return cell;
}

void EditProgramView::commitEditingStyle(UI::TableView&, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath)
{
    if (!m_tableView->isEditing() || style != UI::TableViewCellEditingStyle::Delete)
        return;
    // The typing ends before the erase shifts the indices: with typing on index 3, deleting row 1
    // would leave index 3 pointing at what used to be step 4.
    endEditing();
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_editItems.size())
        return;
    if (m_selectedItem == size_t(indexPath.row))
        m_selectedItem.reset();
    m_editItems.erase(m_editItems.begin() + indexPath.row);
    // A full reload also refreshes the total, and hides the header and disables the Edit button
    // when the last step goes.
    reloadTable();
}

void EditProgramView::moveRowAtIndexPath(UI::TableView&, UI::IndexPath from, UI::IndexPath to)
{
    endEditing();
    int count = int(m_editItems.size());
    if (from.row < 0 || from.row >= count || to.row < 0 || to.row >= count || from.row == to.row)
        return;
    // The target row counts in the finished order, so the step is taken out before it is put back:
    // moving row 0 of A, B, C, D to row 2 gives B, C, D and then B, C, A, D. Moving to the last
    // row inserts at the end of the shortened vector.
    EditItem moved = std::move(m_editItems[size_t(from.row)]);
    m_editItems.erase(m_editItems.begin() + from.row);
    m_editItems.insert(m_editItems.begin() + to.row, std::move(moved));
}

void EditProgramView::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    if (m_delegate)
        m_delegate->didSelectPoseAtIndex(*this, indexPath.row);
}

UI::TableViewCellEditingStyle EditProgramView::editingStyleForRowAtIndexPath(UI::TableView&, UI::IndexPath)
{
    if (!m_editItems.empty() && m_tableView->isEditing())
        return UI::TableViewCellEditingStyle::Delete;
    return UI::TableViewCellEditingStyle::None;
}

bool EditProgramView::textFieldShouldReturn(UI::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

std::optional<size_t> EditProgramView::stepOfCell(UI::TableViewCell const& cell) const
{
    // Gives nothing for a cell that the table has no row for, or whose row lies beyond the list.
    auto path = m_tableView->indexPathForCell(&cell);
    if (!path || path->row < 0 || size_t(path->row) >= m_editItems.size())
        return std::nullopt;
    return size_t(path->row);
}

void EditProgramView::didBeginDurationEditingInCell(EditPoseCell& cell)
{
    // The index says which step gets the value and the cell says whose field to end. The cell is
    // held weakly, so the view does not keep it alive.
    m_selectedItem = stepOfCell(cell);
    m_editingCell = cell.weak_from_this();
    updateScrollPosition();
}

void EditProgramView::didEndDurationEditingInCell(EditPoseCell& cell)
{
    // The step the typing began on, wherever its row has gone since.
    auto step = m_selectedItem ? m_selectedItem : stepOfCell(cell);
    // Cleared before the value is handled, so an endEditing called from here on finds no typing
    // and returns at once; the local copy still names the step.
    m_selectedItem.reset();
    m_editingCell.reset();
    if (!step || *step >= m_editItems.size())
        return;
    auto& item = m_editItems[*step];
    // Read whole: a value above the step's range is refused with a word and the step keeps what it
    // holds; an emptied field, or a 0, only gives its value back.
    auto reading = TypedNumber::read(cell.durationTextField().text(), EditStepRules::valueRule(item, cell.displayText()));
    // Three ways out: a value that was read is committed, a refused one raises the alert and the
    // flag for endEditing, and a 0 reported as out of range matches neither branch, so the step
    // stays as it was.
    bool belowOne = reading.outcome == TypedNumber::Outcome::OutOfRange && reading.value < 1;
    if (reading.isRefused() && !belowOne) {
        m_typingRefused = true;
        auto alert = std::make_shared<UI::AlertView>(reading.refusal, std::string(), nullptr, localized("OkButtonTitle"));
        alert->show();
    } else if (reading.outcome == TypedNumber::Outcome::Read) {
        // Takes the same breathing video seconds as showStep, so the value is stored on the basis
        // it was shown on.
        EditStepRules::commitTypedValue(item, int64_t(reading.value), EditStepRules::breathingVideoSeconds(item.asana()));
    }
    // Accepted or refused, the row shows what the step now holds.
    showStep(cell, item);
    // The total follows every committed value without a reload of the table.
    reloadProgramDuration();
}
