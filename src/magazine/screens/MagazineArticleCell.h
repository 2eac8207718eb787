#pragma once

#include "MagazineSeparatorView.h"

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>

// A row of an article list: the thumbnail on its frame, the title, the date and a separator line
// at the top. Built in code in a phone and a tablet size.
class MagazineArticleCell : public UI::TableViewCell {
public:
    static constexpr char const* ReuseIdentifier = "MagazineArticleCell";
    static constexpr int SelectedBackgroundTag = 50;

    explicit MagazineArticleCell(bool tablet);
    std::string className() const override { return "MagazineArticleCell"; }
    std::string displayText() const override { return m_titleLabel->text(); }

    std::shared_ptr<UI::Label> const& titleLabel() const { return m_titleLabel; }
    std::shared_ptr<UI::Label> const& dateLabel() const { return m_dateLabel; }
    std::shared_ptr<UI::ImageView> const& thumbImageView() const { return m_thumbImageView; }
    std::shared_ptr<UI::ImageView> const& thumbBackgroundImageView() const { return m_thumbBackgroundImageView; }
    std::shared_ptr<MagazineSeparatorView> const& separatorLineView() const { return m_separatorLineView; }
    void setSeparatorLineView(std::shared_ptr<MagazineSeparatorView> view) { m_separatorLineView = std::move(view); }

    // The row's height for the form.
    static double rowHeight(bool tablet) { return tablet ? 90 : 80; }
    // The size the list and the home screen's tiles decode an article's thumbnail for (400 pixels
    // a side at two pixels a point): on a decode worker, never the window's thread, and kept for a
    // row that comes back into view (UI::ImageView::setImageFromFile).
    static constexpr UI::Size ThumbSize { 200, 200 };

    void setSelected(bool selected, bool animated) override;

private:
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_dateLabel;
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::ImageView> m_thumbBackgroundImageView;
    std::shared_ptr<MagazineSeparatorView> m_separatorLineView;
};
