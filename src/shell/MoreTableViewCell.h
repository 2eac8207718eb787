#pragma once

#include <controls/HelpTitleCell.h>

#include <ui/ImageView.h>
#include <ui/Label.h>

// A title row with a numeric badge at the right; no badge while the number is 0 or the row shows a
// detail text.
class MoreTableViewCell : public HelpTitleCell {
public:
    explicit MoreTableViewCell(std::string reuseIdentifier);
    std::string className() const override { return "MoreTableViewCell"; }

    int badgeNumber() const { return m_badgeNumber; }
    void setBadgeNumber(int number);
    void layoutSubviews() override;
    void layoutBadge();

    std::shared_ptr<UI::ImageView> const& badgeImageView() const { return m_badgeImageView; }
    std::shared_ptr<UI::Label> const& badgeNumberLabel() const { return m_badgeNumberLabel; }

private:
    std::shared_ptr<UI::ImageView> m_badgeImageView;
    std::shared_ptr<UI::Label> m_badgeNumberLabel;
    int m_badgeNumber { 0 };
};
