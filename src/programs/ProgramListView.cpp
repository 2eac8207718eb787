/*
 * Lays programs out as a scrolling grid of tiles and turns taps on a tile into delegate calls that
 * name its program. Tile i stands for program i, and both placing and tap lookup rest on that
 * shared index. reloadData builds the tiles from the stored list, while layoutSubviews only moves
 * them when the width changes. After a new list is stored, reloadData has to run before tiles and
 * programs match again.
 */
#include "ProgramListView.h"

#include <Program.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Screen.h>

#include <algorithm>
#include <cmath>

static constexpr double RowHeight = 188;

ProgramListView::ProgramListView()
    : UI::View(UI::Rect { { 0, 0 }, UI::Screen::sizeFor(UI::Application::shared().statusBarOrientation()) })
{
    setUserInteractionEnabled(true);
    setBackgroundColor(UI::Color::clear());
    m_scrollView = std::make_shared<UI::ScrollView>(bounds());
    m_scrollView->setAutoresizingMask(UI::View::FlexibleSize);
    // Tile positions come from originFor alone, so the scroll view must not resize or shift them
    // itself.
    m_scrollView->setAutoresizesSubviews(false);
    m_scrollView->setBounces(true);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(UI::Color::clear());
    addSubview(m_scrollView);
}

UI::Point ProgramListView::originFor(size_t index, int columnWidth) const
{
    // Tiles fill row by row. With four columns of 256 points, index 5 is row 1, column 1; the
    // inset is (256 - 166) / 2 = 45, so the origin is (301, 188).
    size_t row = index / size_t(m_columnCount);
    size_t column = index % size_t(m_columnCount);
    int inset = int(columnWidth - ProgramListItem::size().width) / 2;
    return { double(int(column) * columnWidth + inset), double(row) * RowHeight };
}

void ProgramListView::reloadData()
{
    for (auto& item : m_itemViews)
        item->removeFromSuperview();
    m_itemViews.clear();

    size_t count = m_programs ? m_programs->size() : 0;
    int columns = std::max(m_columnCount, 1);
    // A partly filled last row counts as a whole one: nine programs in four columns make three
    // rows, 564 points high.
    double rows = std::ceil(double(count) / double(columns));
    int columnWidth = int(bounds().size.width) / columns;

    for (size_t i = 0; i < count; ++i) {
        auto const& program = (*m_programs)[i];
        auto item = std::make_shared<ProgramListItem>();
        UI::Point origin = originFor(i, columnWidth);
        item->setFrame({ origin, ProgramListItem::size() });
        item->setDelegate(this);
        UI::ImageRef picture;
        // A null program still gets a tile, though a blank one, so that later tiles keep the index
        // of their program.
        if (program) {
            auto image = program->image();
            picture = UI::Image::imageNamed(image ? *image : "myprograms_mode_fast_flat.png");
            item->setTitle(program->localizedName());
            int64_t seconds = program->duration().value_or(0);
            // Whole minutes only: 150 seconds show as 2, and anything under a minute, or no
            // duration at all, leaves the time empty.
            if (seconds >= 60) {
                item->setTime(Foundation::Formatter::format("%d %@", seconds / 60,
                    Foundation::Strings::localized("MinutesCutted")));
            }
            item->setThumb(picture);
            if (program->facebookRewarded().value_or(false)) {
                item->setBadge(UI::Image::imageNamed("fb_program_logo.png"));
                item->setReadOnly(true);
            }
        }
        // Comes after setReadOnly, because a read-only tile ignores this call and so shows no
        // delete button and does not wobble.
        item->setEditing(m_editing);
        m_scrollView->addSubview(item);
        m_itemViews.push_back(item);
    }
    m_scrollView->setContentSize({ bounds().size.width, rows * RowHeight });
}

void ProgramListView::layoutSubviews()
{
    UI::View::layoutSubviews();
    int columns = std::max(m_columnCount, 1);
    int columnWidth = int(m_scrollView->frame().size.width) / columns;
    for (size_t i = 0; i < m_itemViews.size(); ++i) {
        UI::Rect frame = m_itemViews[i]->frame();
        // Only the origin changes; the tile keeps its size, its contents and its editing state.
        frame.origin = originFor(i, columnWidth);
        m_itemViews[i]->setFrame(frame);
    }
    double rows = std::ceil(double(m_programs ? m_programs->size() : 0) / double(columns));
    m_scrollView->setContentSize({ bounds().size.width, rows * RowHeight });
}

void ProgramListView::setEditing(bool editing)
{
    m_editing = editing;
    for (auto& item : m_itemViews)
        item->setEditing(editing);
}

void ProgramListView::setColumnCount(int count)
{
    m_columnCount = count;
    reloadData();
}

std::shared_ptr<Program> ProgramListView::programForItem(ProgramListItem const& item) const
{
    // Tiles are matched by address, since the delegate call brings only the tile itself.
    auto it = std::find_if(m_itemViews.begin(), m_itemViews.end(), [&](auto const& view) { return view.get() == &item; });
    if (it == m_itemViews.end() || !m_programs)
        return nullptr;
    size_t index = size_t(it - m_itemViews.begin());
    return index < m_programs->size() ? (*m_programs)[index] : nullptr;
}

void ProgramListView::didTouchProgramListItem(ProgramListItem& item)
{
    // This local pointer keeps the program alive through the call, even if the delegate stores
    // another list meanwhile.
    auto program = programForItem(item);
    if (m_delegate && program)
        m_delegate->didSelectProgam(*this, program);
}

void ProgramListView::didTouchDeleteButtonInProgramListItem(ProgramListItem& item)
{
    auto program = programForItem(item);
    if (m_delegate && program)
        m_delegate->didTouchDeleteButtonForProgam(*this, program);
}
