/*
 * Builds the cell's views once, at positions worked out from the row height of the chosen form,
 * and keeps the separator in step with the selection. The list fills the labels and the thumbnail
 * afterwards through the accessors.
 */
#include "MagazineArticleCell.h"

#include <ui/Image.h>

MagazineArticleCell::MagazineArticleCell(bool tablet)
    : UI::TableViewCell(UI::TableViewCell::Style::Default, ReuseIdentifier)
{
    double height = rowHeight(tablet);
    double width = tablet ? 320 : 320;
    setFrame({ 0, 0, width, height });
    setBackgroundColor(UI::Color::clear());
    auto& content = contentView();

    // The frame is 74 points high on the tablet (90 - 16) and 64 on the phone (80 - 16). The
    // thumbnail is inset 4 more points on each side, so the border stays visible.
    m_thumbBackgroundImageView = std::make_shared<UI::ImageView>(UI::Rect { 8, 8, 84, height - 16 });
    if (auto image = UI::Image::imageNamed("magazine_thumb_background.png"))
        m_thumbBackgroundImageView->setImage(image->stretchableImage(20, 20));
    content.addSubview(m_thumbBackgroundImageView);

    m_thumbImageView = std::make_shared<UI::ImageView>(UI::Rect { 12, 12, 76, height - 24 });
    m_thumbImageView->setContentMode(UI::View::ContentMode::ScaleAspectFill);
    m_thumbImageView->setClipsToBounds(true);
    content.addSubview(m_thumbImageView);

    // The title ends at height - 30 and the date starts at height - 28, which leaves 2 points
    // between them in both forms.
    m_titleLabel = std::make_shared<UI::Label>(UI::Rect { 102, 10, width - 112, height - 40 });
    m_titleLabel->setFont(UI::Font::boldSystemFont(tablet ? 15 : 14));
    m_titleLabel->setTextColor(UI::Color::rgb255(90, 50, 30));
    m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    content.addSubview(m_titleLabel);

    m_dateLabel = std::make_shared<UI::Label>(UI::Rect { 102, height - 28, width - 112, 18 });
    m_dateLabel->setFont(UI::Font::systemFont(12));
    m_dateLabel->setTextColor(UI::Color::rgb255(150, 110, 80));
    m_dateLabel->setBackgroundColor(UI::Color::clear());
    m_dateLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    content.addSubview(m_dateLabel);
}

void MagazineArticleCell::setSelected(bool selected, bool animated)
{
    UI::TableViewCell::setSelected(selected, animated);
    // The separator is not made by the constructor, so it may be null. It is hidden only when the
    // cell is selected and also has a view tagged SelectedBackgroundTag.
    if (m_separatorLineView)
        m_separatorLineView->setHidden(selected && viewWithTag(SelectedBackgroundTag) != nullptr);
}
