/*
 * Draws one category as a row of equal slots, each with a program tile centred in it, and moves
 * that row by finger or by arrow. setPrograms only stores the list; reloadData turns it into
 * tiles, and the next layout pass places them and sizes the scroll content. Tiles and programs
 * share their indexes, which is how a tap finds its program. The scroll offset is the only record
 * of the current position: the arrows work out their target from it, and every kind of movement
 * finishes in endScrolling, which shows or hides them again.
 */
#include "QuickRecipesListView.h"

#include <Program.h>
#include <foundation/Formatter.h>
#include <ui/Screen.h>

#include <algorithm>
#include <cmath>
#include <numbers>

static constexpr double TitleWidth = 22;
static constexpr double TitleMeasureHeight = 200;

QuickRecipesListView::QuickRecipesListView()
    : UI::View(UI::Screen::bounds())
{
    setUserInteractionEnabled(true);
    setBackgroundColor(UI::Color::clear());
    // The parts are first placed against the screen's bounds; when the strip gets its real frame,
    // the autoresizing masks carry them along. The next arrow, for one, stays 30 points from the
    // right edge.
    UI::Rect b = bounds();

    m_backgroundImageView = std::make_shared<UI::ImageView>();
    auto strip = UI::Image::imageNamed("myprograms_recipes_strip.png");
    m_backgroundImageView->setImage(strip ? strip->stretchableImage(10, 0) : nullptr);
    m_backgroundImageView->setBackgroundColor(UI::Color::clear());
    addSubview(m_backgroundImageView);

    m_scrollView = std::make_shared<UI::ScrollView>(b);
    m_scrollView->setAutoresizingMask(UI::View::FlexibleSize);
    m_scrollView->setAutoresizesSubviews(false);
    m_scrollView->setContentInset({ 0, LeftInset, 0, RightInset });
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBounces(true);
    m_scrollView->setBackgroundColor(UI::Color::clear());
    m_scrollView->setDelegate(this);
    // A new strip rests on its first slot, clear of the title column.
    m_scrollView->setContentOffset({ -LeftInset, 0 });
    addSubview(m_scrollView);

    // Added after the scroll view, so tiles scrolled to the left pass beneath the title column.
    m_levelImageView = std::make_shared<UI::ImageView>();
    m_levelImageView->setContentMode(UI::View::ContentMode::Center);
    m_levelImageView->setAutoresizingMask(UI::View::FlexibleHeight);
    m_levelImageView->setBackgroundColor(UI::Color::clear());
    addSubview(m_levelImageView);

    m_categoryTitleLabel = std::make_shared<UI::Label>(UI::Rect { 0, 0, 30, 70 });
    m_categoryTitleLabel->setBackgroundColor(UI::Color::clear());
    m_categoryTitleLabel->setNumberOfLines(2);
    m_categoryTitleLabel->setTextAlignment(UI::TextAlignment::Center);
    m_categoryTitleLabel->setFont(UI::Font::systemFont(16));
    m_categoryTitleLabel->setTextColor(UI::Color::rgb255(247, 61, 117));
    m_categoryTitleLabel->setHighlightedTextColor(UI::Color::black());
    m_categoryTitleLabel->setShadow(UI::Color::black(), { 0, -1 });
    m_categoryTitleLabel->setRotation(-std::numbers::pi / 2);
    addSubview(m_categoryTitleLabel);

    m_previousButton = std::make_shared<UI::Button>(UI::Button::Type::Custom, UI::Rect { 60, 0, 20, b.height() });
    m_previousButton->setImage(UI::Image::imageNamed("myprograms_recipes_previous.png"));
    m_previousButton->setAutoresizingMask(UI::View::FlexibleHeight);
    m_previousButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { previousButtonTouched(); });
    addSubview(m_previousButton);

    m_nextButton = std::make_shared<UI::Button>(UI::Button::Type::Custom, UI::Rect { b.width() - 30, 0, 20, b.height() });
    m_nextButton->setImage(UI::Image::imageNamed("myprograms_recipes_next.png"));
    m_nextButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleHeight);
    m_nextButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { nextButtonTouched(); });
    addSubview(m_nextButton);
}

QuickRecipesListView::~QuickRecipesListView()
{
    // A tile or an arrow under a finger can outlive the strip; none of them may call back into it.
    m_previousButton->removeAllTargets();
    m_nextButton->removeAllTargets();
    m_scrollView->setDelegate(nullptr);
    for (auto& item : m_itemViews)
        item->setDelegate(nullptr);
}

void QuickRecipesListView::setCategoryTitle(std::string title)
{
    m_categoryTitleLabel->setText(std::move(title));
    // The width of the title column depends on the text and is worked out in layoutSubviews.
    setNeedsLayout();
}

void QuickRecipesListView::setLevelImage(UI::ImageRef image)
{
    double width = image ? image->size().width : 0;
    m_levelImageView->setImage(std::move(image));
    UI::Rect frame = m_levelImageView->frame();
    m_levelImageView->setFrame({ frame.origin, { width, bounds().height() } });
}

void QuickRecipesListView::reloadData()
{
    // A removed tile may still be held elsewhere, so it must lose its pointer to this strip.
    for (auto& item : m_itemViews) {
        item->setDelegate(nullptr);
        item->removeFromSuperview();
    }
    m_itemViews.clear();
    // A null program still gets a tile, though a blank one; skipping it would shift the later
    // tiles against m_programs and a tap would open the wrong program.
    for (auto const& program : m_programs) {
        auto item = std::make_shared<ProgramListItem>();
        item->setFrame({ { 0, 0 }, ProgramListItem::size() });
        item->setEditing(false);
        item->setAutoresizingMask(UI::View::FlexibleHeight);
        item->setDelegate(this);
        if (program) {
            item->setTitle(program->localizedName());
            // Whole minutes, rounded down: 150 seconds read "2 min". Under a minute, or with no
            // duration, no time is set.
            int64_t seconds = program->duration().value_or(0);
            if (seconds > 59)
                item->setTime(Foundation::Formatter::format("%d min", seconds / 60));
            auto image = program->image();
            item->setThumb(UI::Image::imageNamed(image ? *image : "myprograms_mode_fast_flat.png"));
        }
        m_scrollView->addSubview(item);
        m_itemViews.push_back(item);
    }
    // The new tiles take their slots at the next layout pass.
    setNeedsLayout();
}

int QuickRecipesListView::slotWidth() const
{
    // A strip 768 points wide leaves 688 and gives slots of 172; one of 1024 leaves 944 and gives
    // 236. Below 84 points the result is zero or negative, so callers must check it before
    // dividing by it.
    int room = int(std::trunc(m_scrollView->frame().width() - LeftInset - RightInset));
    return room / VisibleSlots;
}

void QuickRecipesListView::layoutSubviews()
{
    UI::View::layoutSubviews();
    UI::Rect b = bounds();

    // A title that needs two lines along the strip gets a column as wide as those lines.
    UI::Rect titleFrame { b.x(), b.y(), TitleWidth, b.height() };
    UI::Size needed = m_categoryTitleLabel->font().sizeOfText(m_categoryTitleLabel->text(), { titleFrame.height(), TitleMeasureHeight },
        UI::LineBreakMode::WordWrap);
    if (needed.height > titleFrame.width())
        titleFrame.size.width = needed.height;
    m_categoryTitleLabel->setFrame(titleFrame);

    // The tiles stay where the finger leaves them.
    if (m_isScrolling)
        return;

    int slot = slotWidth();
    double height = m_scrollView->frame().height();
    double top = (height - ProgramListItem::size().height) * 0.5;
    // Half of what the slot leaves beside the tile, in whole points, so tile i starts at i * slot
    // + inset and stays centred in its slot.
    int inset = int(slot - ProgramListItem::size().width) / 2;
    for (size_t i = 0; i < m_itemViews.size(); ++i)
        m_itemViews[i]->setFrame({ { double(int(i) * slot + inset), top }, ProgramListItem::size() });
    m_scrollView->setContentSize({ double(m_itemViews.size()) * slot, height });
    // Has to follow setContentSize, since the next arrow depends on the content's width.
    updateButtons();

    auto const& strip = m_backgroundImageView->image();
    double stripHeight = strip ? strip->size().height : 0;
    m_backgroundImageView->setFrame({ b.x(), (b.height() - stripHeight) * 0.5, b.width(), stripHeight });
}

void QuickRecipesListView::updateButtons()
{
    double x = m_scrollView->contentOffset().x;
    double width = m_scrollView->frame().width();
    // Resting on slot 0 the offset is -70, so the previous arrow hides. For the next arrow, six
    // slots of 172 in a strip of 768 end at 1032 + 10 - 768 = 274, the offset of slot 2, where the
    // last four tiles are in sight. With four tiles the limit is -70 and the arrow is hidden from
    // the start.
    m_previousButton->setHidden(x + LeftInset <= 0);
    m_nextButton->setHidden(x >= m_scrollView->contentSize().width + RightInset - width);
}

void QuickRecipesListView::nextButtonTouched()
{
    int slot = slotWidth();
    if (slot <= 0)
        return;
    // With slots of 172 in a strip of 768, the resting offset -70 gives (-70 + 768 - 10 - 172) /
    // 172 = 3, and 3 + 2 - 4 = slot 1. Halfway to slot 1, at offset 16, the sum is 1.5 and
    // truncates to slot 1 as well.
    double x = m_scrollView->contentOffset().x;
    double width = m_scrollView->frame().width();
    // The slot after the first one in sight; past the last tile there is nothing to bring in.
    double target = std::trunc((x + width - RightInset - slot) / slot + 2 - VisibleSlots);
    if (target < 0 || target >= double(m_programs.size()))
        return;
    moveToSlot(int(target));
}

void QuickRecipesListView::previousButtonTouched()
{
    int slot = slotWidth();
    if (slot <= 0)
        return;
    // With slots of 172, offset 102 is slot 1 and gives 172 / 172 - 1 = slot 0. Offset 16 gives
    // -0.5, which truncates to zero, so the strip still returns to slot 0. At rest the result is
    // -1 and nothing moves.
    double x = m_scrollView->contentOffset().x;
    // The slot before the first one in sight; from between two slots, the earlier one.
    double target = std::trunc((x + LeftInset) / slot - 1);
    if (target < 0)
        return;
    moveToSlot(int(target));
}

void QuickRecipesListView::moveToSlot(int target)
{
    // A drag during the move would fight it; the end of the move lets the user scroll again.
    m_scrollView->setScrollEnabled(false);
    // Subtracting LeftInset puts the slot's left edge just clear of the title column: slot 1 of
    // 172 points rests at offset 102.
    m_scrollView->setContentOffset({ double(target * slotWidth()) - LeftInset, m_scrollView->contentOffset().y }, true);
}

void QuickRecipesListView::startScrolling()
{
    // While this is set, layoutSubviews leaves tiles, content size and arrows alone. Only a drag
    // sets it; a move by arrow does not.
    m_isScrolling = true;
    m_previousButton->setHidden(true);
    m_nextButton->setHidden(true);
}

void QuickRecipesListView::endScrolling()
{
    m_isScrolling = false;
    // Undoes the lock from moveToSlot; after a drag it changes nothing.
    m_scrollView->setScrollEnabled(true);
    updateButtons();
}

void QuickRecipesListView::scrollViewWillBeginDragging(UI::ScrollView&)
{
    startScrolling();
}

void QuickRecipesListView::scrollViewDidEndDragging(UI::ScrollView&, bool willDecelerate)
{
    // If the strip glides on, scrollViewDidEndDecelerating finishes the job instead.
    if (!willDecelerate)
        endScrolling();
}

void QuickRecipesListView::scrollViewDidEndDecelerating(UI::ScrollView&)
{
    endScrolling();
}

void QuickRecipesListView::scrollViewDidEndScrollingAnimation(UI::ScrollView&)
{
    endScrolling();
}

void QuickRecipesListView::didTouchProgramListItem(ProgramListItem& item)
{
    auto it = std::find_if(m_itemViews.begin(), m_itemViews.end(), [&](auto const& view) { return view.get() == &item; });
    if (it == m_itemViews.end())
        return;
    size_t index = size_t(it - m_itemViews.begin());
    // The index check covers a shorter list given to setPrograms while the old tiles are still up.
    if (m_delegate && index < m_programs.size())
        m_delegate->didSelectProgam(*this, m_programs[index]);
}
