/*
 * Lays out a comment's bubble and text, and computes the row height for a text without needing a
 * cell. The label and the measurement share commentFont and a text width of 210, which must stay
 * equal or rows will no longer fit their texts.
 */
#include "CommentTableViewCell.h"

#include <ui/Color.h>

CommentTableViewCell::CommentTableViewCell(std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Default, std::move(reuseIdentifier))
{
    // Laid out for the default cell size; both views follow the row's size from there.
    setFrame({ 0, 0, 320, 44 });
    auto& content = contentView();
    content.setFrame(bounds());
    UI::Size size = content.bounds().size;

    m_backgroundImageView = std::make_shared<UI::ImageView>(UI::Rect { 14, 5, size.width - 28, size.height - 10 });
    m_backgroundImageView->setAutoresizingMask(UI::View::FlexibleSize);
    content.addSubview(m_backgroundImageView);

    // Only 9 points high in the default cell; it grows with the row. A text measured at 124 gets a
    // row of 184 and so a label of 149.
    m_commentLabel = std::make_shared<UI::Label>(UI::Rect { 85, 15, 210, size.height - 35 });
    m_commentLabel->setAutoresizingMask(UI::View::FlexibleSize);
    m_commentLabel->setBackgroundColor(UI::Color::clear());
    m_commentLabel->setFont(commentFont());
    m_commentLabel->setTextColor(UI::Color::white());
    m_commentLabel->setShadow(UI::Color::black(), { 0, -1 });
    m_commentLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    // Zero lifts the limit on the number of lines.
    m_commentLabel->setNumberOfLines(0);
    content.addSubview(m_commentLabel);
}

UI::Font CommentTableViewCell::commentFont()
{
    return UI::Font::systemFont(16);
}

double CommentTableViewCell::heightForComment(std::string const& text)
{
    double measured = commentFont().sizeOfText(text, { 210, 2000 }, UI::LineBreakMode::WordWrap).height;
    // The test is on the text's own height: 123 gives the minimum row, 124 already 184.
    return measured < 124 ? 124 : measured + 60;
}
