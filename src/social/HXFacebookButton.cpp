/*
 * Builds the login button by laying a caption and a logo side by side over a background picture,
 * with a tablet and a phone variant of the pictures and font size.
 */
#include "HXFacebookButton.h"

#include <foundation/DeviceInfo.h>
#include <foundation/Strings.h>
#include <ui/Color.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

#include <cmath>

std::shared_ptr<HXFacebookButton> HXFacebookButton::button()
{
    auto button = std::make_shared<HXFacebookButton>();
    auto caption = std::make_shared<UI::Label>();
    caption->setBackgroundColor(UI::Color::clear());
    caption->setTextColor(UI::Color::rgb255(197, 212, 255));
    caption->setShadow(UI::Color::black(), { 0, 1 });
    caption->setText(Foundation::Strings::localized("LoginButtonTitle", "Localizable_HXFacebook"));

    bool tablet = Foundation::DeviceInfo::isPad();
    caption->setFont(UI::Font::systemFont(tablet ? 16 : 18));
    auto background = UI::Image::imageNamed(tablet ? "fb_button_ipad.png" : "fb_button.png");
    auto logo = UI::Image::imageNamed(tablet ? "fb_logo_ipad.png" : "fb_logo.png");

    // A picture button: it is known by its caption, to scripts and screen readers alike.
    button->setAccessibilityLabel(caption->text());
    button->setImage(background);
    // A picture that is not found counts as zero by zero, so the layout below still runs.
    UI::Size size = background ? background->size() : UI::Size {};
    button->setFrame({ 0, 0, size.width, size.height });

    UI::Size logoSize = logo ? logo->size() : UI::Size {};
    double textWidth = std::floor(caption->font().sizeOfText(caption->text()).width);
    // Caption, gap of 10 and logo are centred as one group. On a background 300 wide, a caption of
    // 120 and a logo of 30 use 160, so the caption starts at 70 and the logo at 200, which leaves
    // 70 on either side.
    double used = std::floor(textWidth + logoSize.width + 10);
    // With all four margins flexible the caption and logo keep their size when the button is
    // resized.
    unsigned margins = UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin | UI::View::FlexibleTopMargin | UI::View::FlexibleBottomMargin;
    caption->setFrame({ std::trunc((size.width - used) / 2), std::trunc((size.height - 26) / 2), textWidth, 26 });
    caption->setAutoresizingMask(margins);
    button->addSubview(caption);

    auto logoView = std::make_shared<UI::ImageView>(logo);
    logoView->setFrame({ caption->frame().maxX() + 10, std::trunc((size.height - logoSize.height) / 2) - 2, logoSize.width, logoSize.height });
    logoView->setAutoresizingMask(margins);
    button->addSubview(logoView);
    return button;
}
