/*
 * Builds a row of buttons from the delegate's answers and keeps track of the selected one.
 * setCount does the building: it asks for titles, images and widths, fits the titles, sets the
 * buttons side by side and makes the control as wide as their sum, so the delegate and the font
 * need to be in place before it runs. A tap goes through itemTapped to selectItemAtIndex and then
 * to the delegate. With automatic widths, layoutSubviews shares the control's actual width among
 * the enabled buttons instead.
 */
#include "HXSegmentedView.h"

#include <algorithm>
#include <cmath>

// Only the origin of the frame is kept. setCount sets the width but carries the height over as it
// finds it, so the height has to come from the owner; at height zero the clipping hides the
// buttons.
HXSegmentedView::HXSegmentedView(UI::Rect frame)
    : UI::View(UI::Rect { frame.origin, {} })
{
    setClipsToBounds(true);
}

// The caps end just short of the middle on both axes, so only a small centre stretches: an image
// of 20 by 31 gets caps of 9 and int(14.5) = 14.
UI::ImageRef HXSegmentedView::stretchableImage(UI::ImageRef const& image)
{
    if (!image)
        return nullptr;
    UI::Size size = image->size();
    return image->stretchableImage(int(size.width * 0.5 - 1), int(size.height * 0.5 - 1));
}

UI::ImageRef HXSegmentedView::pairImage(int index, bool selected)
{
    char const* name = index == 0 ? (selected ? "segment_left_highlighted.png" : "segment_left_normal.png")
                                  : (selected ? "segment_right_highlighted.png" : "segment_right_normal.png");
    auto image = UI::Image::imageNamed(name);
    return image ? image->stretchableImage(10, 0) : nullptr;
}

std::shared_ptr<UI::Button> HXSegmentedView::makeItemButton()
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
    button->setTitleColor(UI::Color::white(), UI::Control::Normal);
    button->setAdjustsImageWhenHighlighted(false);
    button->setAdjustsImageWhenDisabled(false);
    button->titleLabel().setFont(m_font);
    // Should a title still not fit the room setCount gave it, it shrinks rather than being cut.
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->titleLabel().setMinimumFontSize(9);
    UI::Button* raw = button.get();
    // The handler holds a plain pointer to the button; a shared one would make the button own
    // itself and outlive its removal from m_itemButtons.
    button->addTarget(UI::Control::TouchUpInside, [this, raw](UI::Control&) { itemTapped(raw); });
    return button;
}

// The toolkit's buttons fall back to the normal background for a state without an image of its
// own; storing the normal image there says the same to this view layer.
static void setBackground(UI::Button& button, UI::ImageRef const& image, UI::ImageRef const& normal, unsigned state)
{
    button.setBackgroundImage(image ? image : normal, state);
}

namespace {

// Room a title keeps on either side, clear of the items' rounded ends.
constexpr double TitleMargin = 6;
// The smallest size the titles are set at together; below it a word no longer reads at a glance,
// and each title shrinks on its own instead.
constexpr double SmallestSharedSize = 11;

}

// The items' widths come from the delegate, made for the short English titles. Longer words of
// other languages ("Fortgeschritten", "Продвинутый", "Maestro") borrow room from items whose titles
// leave some over, all titles at one size, smaller only when borrowing is not enough; the control
// keeps its width.
std::vector<double> HXSegmentedView::fittedWidths(std::vector<std::string> const& titles, std::vector<double> widths, UI::Font& font) const
{
    double total = 0;
    for (double width : widths)
        total += width;
    // From a 13 point font this tries 13, 12.5, 12, 11.5 and 11. A font already smaller than 11 is
    // tried at its own size only.
    for (double size = m_font.pointSize(); size >= std::min(SmallestSharedSize, m_font.pointSize()); size -= 0.5) {
        UI::Font candidate = m_font.withSize(size);
        std::vector<double> needs(widths.size());
        double deficit = 0, spare = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            // An item without a title needs nothing, so its whole width counts as spare.
            needs[i] = titles[i].empty() ? 0 : std::ceil(candidate.sizeOfText(titles[i]).width) + 2 * TitleMargin;
            deficit += std::max(0.0, needs[i] - widths[i]);
            spare += std::max(0.0, widths[i] - needs[i]);
        }
        if (deficit == 0) {
            font = candidate;
            return widths;
        }
        if (spare < deficit)
            continue;
        // Each item with room to spare gives its share of what the others lack, in whole points;
        // what the rounding leaves over goes to the title that lacked most.
        std::vector<double> fitted(widths.size());
        size_t longest = 0;
        double given = 0;
        // Widths of 60, 60, 60 with needs of 80, 40, 50 lack 20 and have 30 to spare. The second
        // gives ceil(20 * 20 / 30) = 14 and the third ceil(10 * 20 / 30) = 7, which makes 80, 46,
        // 53. That is 179 of 180, and the last point goes to the first item.
        for (size_t i = 0; i < widths.size(); ++i) {
            if (needs[i] >= widths[i])
                fitted[i] = needs[i];
            else
                fitted[i] = std::max(needs[i], widths[i] - std::ceil((widths[i] - needs[i]) * deficit / spare));
            given += fitted[i];
            if (needs[i] - widths[i] > needs[longest] - widths[longest])
                longest = i;
        }
        fitted[longest] += std::max(0.0, total - given);
        font = candidate;
        return fitted;
    }
    // No shared size was enough: the widths stay as asked for and each label shrinks its own
    // title.
    font = m_font;
    return widths;
}

// Also serves as the reload: buttons up to the new count are kept and filled again from the
// delegate, and the selection is dropped. A negative count is taken as zero.
void HXSegmentedView::setCount(int count)
{
    count = std::max(0, count);
    // Cleared before any button goes, so that it can't point to a destroyed one.
    m_selectedButton = nullptr;
    m_count = count;
    while (int(m_itemButtons.size()) > count) {
        // The set holds plain addresses, and a later button could be created at the same one and
        // pass for swapped.
        m_swapped.erase(m_itemButtons.back().get());
        m_itemButtons.back()->removeFromSuperview();
        m_itemButtons.pop_back();
    }
    while (int(m_itemButtons.size()) < count) {
        auto button = makeItemButton();
        addSubview(button);
        m_itemButtons.push_back(button);
    }
    std::vector<std::string> titles;
    std::vector<double> widths;
    for (int i = 0; i < count; ++i) {
        auto& button = *m_itemButtons[size_t(i)];
        std::string title;
        UI::ImageRef normal, highlighted, selected, disabled;
        if (m_delegate) {
            title = m_delegate->titleForItemAtIndex(*this, i);
            normal = m_delegate->normalImageForItemAtIndex(*this, i);
            highlighted = m_delegate->highlightedImageForItemAtIndex(*this, i);
            selected = m_delegate->selectedImageForItemAtIndex(*this, i);
            disabled = m_delegate->disabledImageForItemAtIndex(*this, i);
        }
        // The normal image gives the width unless the delegate answers with another; with
        // automatic widths the delegate isn't asked.
        double width = normal ? normal->size().width : 0;
        if (!m_segmentAutoWidth && m_delegate) {
            if (auto answer = m_delegate->widthForItemAtIndex(*this, i))
                width = *answer;
        }
        button.setTitle(title, UI::Control::Normal);
        button.setTitleShadowColor(UI::Color::gray(), UI::Control::Normal);
        button.setBackgroundImage(normal, UI::Control::Normal);
        setBackground(button, highlighted, normal, UI::Control::Highlighted);
        setBackground(button, selected, normal, UI::Control::Selected);
        setBackground(button, selected, normal, UI::Control::Selected | UI::Control::Highlighted);
        setBackground(button, disabled, normal, UI::Control::Disabled);
        // A kept button starts again unselected, so no stale mark survives the rebuild.
        button.setSelected(false);
        // The delegate's images have just overwritten any swapped ones. A leftover entry would
        // make the next deselection restore the normal image from the highlighted slot, which may
        // now hold a different picture.
        m_swapped.erase(&button);
        button.setFrame({ 0, 0, width, normal ? normal->size().height : 0 });
        titles.push_back(title);
        widths.push_back(width);
    }
    UI::Font font = m_font;
    if (!m_segmentAutoWidth)
        widths = fittedWidths(titles, widths, font);
    // Each item starts where the one before it ends, and the last right edge becomes the control's
    // width.
    double x = 0;
    for (int i = 0; i < count; ++i) {
        auto& button = *m_itemButtons[size_t(i)];
        button.titleLabel().setFont(font);
        button.setFrame({ x, 0, widths[size_t(i)], button.frame().height() });
        x = button.frame().maxX();
    }
    UI::Rect frame = this->frame();
    setFrame({ frame.x(), frame.y(), x, frame.height() });
    setNeedsLayout();
}

int HXSegmentedView::indexOf(UI::Button const* button) const
{
    for (size_t i = 0; i < m_itemButtons.size(); ++i) {
        if (m_itemButtons[i].get() == button)
            return int(i);
    }
    return -1;
}

int HXSegmentedView::selectedIndex() const
{
    return m_selectedButton ? indexOf(m_selectedButton) : -1;
}

// Selects without telling the delegate; only itemTapped does that. An index out of range, a
// disabled item and the item already selected are ignored.
void HXSegmentedView::selectItemAtIndex(int index)
{
    if (index < 0 || index >= int(m_itemButtons.size()))
        return;
    auto* button = m_itemButtons[size_t(index)].get();
    if (button == m_selectedButton || !button->isEnabled())
        return;
    button->setSelected(true);
    // Equal images mean the item has no highlighted picture of its own. Its selected image then
    // takes the normal slot, while the highlighted slot keeps the original for restoring.
    if (button->backgroundImageForState(UI::Control::Highlighted) == button->backgroundImageForState(UI::Control::Normal)) {
        auto normal = button->backgroundImageForState(UI::Control::Normal);
        button->setBackgroundImage(normal, UI::Control::Highlighted);
        button->setBackgroundImage(button->backgroundImageForState(UI::Control::Selected), UI::Control::Normal);
        m_swapped.insert(button);
        // The previous item gets its original back in both slots, so the comparison above holds
        // again when it is next selected.
        if (m_selectedButton && m_swapped.count(m_selectedButton)) {
            auto original = m_selectedButton->backgroundImageForState(UI::Control::Highlighted);
            m_selectedButton->setBackgroundImage(original, UI::Control::Normal);
            m_selectedButton->setBackgroundImage(original, UI::Control::Highlighted);
            m_swapped.erase(m_selectedButton);
        }
    }
    if (m_selectedButton)
        m_selectedButton->setSelected(false);
    m_selectedButton = button;
    button->setSelected(true);
}

void HXSegmentedView::enableItemAtIndex(int index)
{
    if (index < 0 || index >= int(m_itemButtons.size()))
        return;
    auto& button = *m_itemButtons[size_t(index)];
    button.setEnabled(true);
    button.titleLabel().setAlpha(1.0);
    setNeedsLayout();
}

// The selected item can't be disabled; the call leaves its state alone. The layout request matters
// with automatic widths, where disabled items are hidden and the others take their room.
void HXSegmentedView::disableItemAtIndex(int index)
{
    if (index < 0 || index >= int(m_itemButtons.size()))
        return;
    auto& button = *m_itemButtons[size_t(index)];
    if (&button != m_selectedButton) {
        button.setEnabled(false);
        button.titleLabel().setAlpha(0.5);
    }
    setNeedsLayout();
}

void HXSegmentedView::itemTapped(UI::Button* button)
{
    int index = indexOf(button);
    // The same conditions as in selectItemAtIndex, which returns nothing: checking them here keeps
    // the delegate from hearing of a tap that changed nothing.
    if (index < 0 || button == m_selectedButton || !button->isEnabled())
        return;
    selectItemAtIndex(index);
    if (m_delegate)
        m_delegate->didSelectItemAtIndex(*this, index);
}

void HXSegmentedView::layoutSubviews()
{
    UI::View::layoutSubviews();
    if (!m_segmentAutoWidth || m_itemButtons.empty())
        return;
    double sum = 0;
    int enabled = 0;
    for (auto const& button : m_itemButtons) {
        button->titleLabel().setFont(m_font);
        button->setHidden(!button->isEnabled());
        if (!button->isEnabled())
            continue;
        auto normal = button->backgroundImageForState(UI::Control::Normal);
        sum += normal ? normal->size().width : 0;
        ++enabled;
    }
    // Every item is hidden by now, and the division below needs at least one.
    if (enabled == 0)
        return;
    double width = bounds().width();
    // Each enabled item gets its image's width plus an equal whole share of the rest. Three images
    // of 50 in a width of 200 get trunc(50 / 3) = 16 extra: two items of 66, and the last takes
    // the remaining 68. In a control narrower than the images the share is negative and the items
    // shrink.
    double extra = std::trunc((width - sum) / enabled);
    double x = 0;
    for (size_t i = 0; i < m_itemButtons.size(); ++i) {
        auto& button = *m_itemButtons[i];
        if (!button.isEnabled())
            continue;
        UI::Rect frame = button.frame();
        if (i + 1 < m_itemButtons.size()) {
            auto normal = button.backgroundImageForState(UI::Control::Normal);
            double w = std::trunc((normal ? normal->size().width : 0) + extra);
            button.setFrame({ x, frame.y(), w, frame.height() });
            x += w;
        } else {
            button.setFrame({ x, frame.y(), width - x, frame.height() });
        }
    }
}
