#pragma once

#include <ui/Font.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>

// One comment of a conversation as a speech bubble: the bubble picture fills the row but for small
// margins, and the text sits inside it.
class CommentTableViewCell : public UI::TableViewCell {
public:
    explicit CommentTableViewCell(std::string reuseIdentifier);
    std::string className() const override { return "CommentTableViewCell"; }
    std::string displayText() const override { return m_commentLabel->text(); }

    static UI::Font commentFont();
    // The row height a comment needs: at least 124 points, else its wrapped text plus 60.
    static double heightForComment(std::string const& text);

    std::shared_ptr<UI::Label> const& commentLabel() const { return m_commentLabel; }
    std::shared_ptr<UI::ImageView> const& backgroundImageView() const { return m_backgroundImageView; }

private:
    std::shared_ptr<UI::Label> m_commentLabel;
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
};
