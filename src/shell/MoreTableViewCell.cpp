/*
 * Adds a numeric badge to a title row and shortens the title to make room for it. setBadgeNumber
 * stores the number, sizes the label and places the badge; layoutSubviews places it again whenever
 * the row is laid out. Both go through layoutBadge, which decides between hidden and visible and
 * computes the frames.
 */
#include "MoreTableViewCell.h"

#include <ui/Color.h>
#include <ui/Font.h>
#include <ui/Image.h>

#include <algorithm>
#include <cmath>

MoreTableViewCell::MoreTableViewCell(std::string reuseIdentifier)
    : HelpTitleCell(std::move(reuseIdentifier))
{
    // Stays empty if the image cannot be loaded. The image view is created either way, so
    // layoutBadge can use it without a check.
    UI::ImageRef badge;
    if (auto image = UI::Image::imageNamed("common_cell_badge.png"))
        badge = image->stretchableImage(15, 10);
    m_badgeImageView = std::make_shared<UI::ImageView>(badge);
    m_badgeImageView->setHidden(true);
    m_badgeNumberLabel = std::make_shared<UI::Label>(UI::Rect {});
    m_badgeNumberLabel->setBackgroundColor(UI::Color::clear());
    m_badgeNumberLabel->setTextColor(UI::Color::white());
    m_badgeNumberLabel->setFont(UI::Font::fontWithName("HelveticaNeue-Bold", 13));
    m_badgeNumberLabel->setTextAlignment(UI::TextAlignment::Center);
    m_badgeNumberLabel->setHidden(true);
    addSubview(m_badgeImageView);
    addSubview(m_badgeNumberLabel);
    // A title that does not fit beside the badge takes a second line, then a smaller size.
    titleLabel()->setNumberOfLines(2);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    titleLabel()->setMinimumFontSize(12);
}

void MoreTableViewCell::setBadgeNumber(int number)
{
    m_badgeNumber = number;
    m_badgeNumberLabel->setText(std::to_string(number));
    // Sized before layoutBadge runs, because the badge's width is computed from the label's.
    m_badgeNumberLabel->sizeToFit();
    layoutBadge();
    // A badge gone gives its room back to the title.
    setNeedsLayout();
}

void MoreTableViewCell::layoutSubviews()
{
    // The base layout has to come first; run afterwards, it could overwrite the title width set by
    // layoutBadge.
    HelpTitleCell::layoutSubviews();
    layoutBadge();
}

void MoreTableViewCell::layoutBadge()
{
    auto* detail = detailTextLabel();
    bool hasDetail = detail && !detail->text().empty();
    if (hasDetail || m_badgeNumber == 0) {
        m_badgeImageView->setHidden(true);
        m_badgeNumberLabel->setHidden(true);
        return;
    }
    m_badgeImageView->setHidden(false);
    m_badgeNumberLabel->setHidden(false);
    auto cell = frame().size;
    auto label = m_badgeNumberLabel->frame().size;
    // For a cell of 320 by 44 and a label of 8 by 16, the badge is at x 230, y 11, 28 wide and 21
    // high, and the label lands at 240, 13. Rounding down keeps the centred offsets whole.
    UI::Rect badge { cell.width - 90, std::floor((cell.height - 21) / 2), label.width + 20, 21 };
    m_badgeImageView->setFrame(badge);
    m_badgeNumberLabel->setFrame({ badge.origin.x + std::floor((badge.size.width - label.width) / 2),
        badge.origin.y + std::floor((21 - label.height) / 2), label.width, label.height });
    // The title ends before the badge instead of running on under it.
    auto const& title = titleLabel();
    UI::Rect room = title->frame();
    // The badge is placed in the cell's coordinates but the title in the content view's, so the
    // edge is converted before comparing.
    double badgeStart = contentView().convertRectFrom(badge, this).x();
    // Only ever narrows the title. With the badge at 230 and a title at x 10, 280 wide, the width
    // becomes 230 - 6 - 10 = 214; the lower limit of 0 prevents a negative width.
    room.size.width = std::max(0.0, std::min(room.width(), badgeStart - 6 - room.x()));
    title->setFrame(room);
}
