#pragma once

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

// A tile of the phone magazine's home screen: the article's thumbnail, a tint over it and its title.
class MagazineHomeButton : public UI::Button {
public:
    explicit MagazineHomeButton(UI::Rect frame = {});
    std::string className() const override { return "MagazineHomeButton"; }
    std::string displayText() const override { return m_textLabel->text(); }

    std::shared_ptr<UI::View> const& tintView() const { return m_tintView; }
    std::shared_ptr<UI::Label> const& textLabel() const { return m_textLabel; }
    std::shared_ptr<UI::ImageView> const& thumbImageView() const { return m_thumbImageView; }

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::View> m_tintView;
    std::shared_ptr<UI::Label> m_textLabel;
};
