#pragma once

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

// A number on a badge image. Setting the number resizes the badge around its centre: at least as
// wide as the image and wide enough for the number; the height is the owner's.
class HXBadgeView : public UI::Button {
public:
    HXBadgeView();
    std::string className() const override { return "HXBadgeView"; }
    std::string displayText() const override { return m_valueLabel->text(); }

    int value() const { return m_value; }
    void setValue(int value);
    std::shared_ptr<UI::ImageView> const& badgeImageView() const { return m_badgeImageView; }
    void setBadgeImageView(std::shared_ptr<UI::ImageView> view) { m_badgeImageView = std::move(view); }
    std::shared_ptr<UI::Label> const& valueLabel() const { return m_valueLabel; }
    void setValueLabel(std::shared_ptr<UI::Label> label) { m_valueLabel = std::move(label); }

private:
    int m_value { 0 };
    std::shared_ptr<UI::ImageView> m_badgeImageView;
    std::shared_ptr<UI::Label> m_valueLabel;
};
