/*
 * Makes the labels, buttons and alerts of the user screens as free functions that keep no state of
 * their own. The two alerts for refused saves read the last failure from OptionsManager, so they
 * belong straight after the failed call, as in UserListController::aboutMeDidLoad.
 */
#include "UsersLook.h"

#include <OptionsManager.h>
#include <loading/ContentFailureAlert.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/Image.h>

#include <cmath>

namespace UsersLook {

std::shared_ptr<UI::View> plainBackground()
{
    auto view = std::make_shared<UI::View>();
    view->setBackgroundColor(UI::Color::clear());
    return view;
}

void showAlert(std::string const& title)
{
    // No delegate is passed, so the caller does not learn when the alert is answered.
    auto alert = std::make_shared<UI::AlertView>(title, "", nullptr, localized("OkButtonTitle"));
    alert->show();
}

void showRefusedChange()
{
    auto& manager = OptionsManager::manager();
    // A refused change concerns the profile in use, so the current user's folder goes with the
    // failure, and both title and message depend on them.
    auto texts = ContentFailureAlert::forRefusedChange(manager.lastSaveFailure(), manager.currentUserDirectory());
    auto alert = std::make_shared<UI::AlertView>(texts.title, texts.message, nullptr, localized("OkButtonTitle"));
    alert->show();
}

void showRefusedProfile(std::string const& folder)
{
    // The folder comes from the caller because the refused profile is a new one, not the current
    // user's. Only the reason varies here; the title is fixed.
    auto reason = ContentFailureAlert::writeRefusalReason(OptionsManager::manager().lastSaveFailure(), folder);
    auto alert = std::make_shared<UI::AlertView>(localized("ProfileSaveErrorAlert"), reason, nullptr, localized("OkButtonTitle"));
    alert->show();
}

std::shared_ptr<UI::Label> makeLabel(UI::Rect frame, std::string const& text, UI::Font font, UI::Color colour, UI::TextAlignment alignment)
{
    auto label = std::make_shared<UI::Label>(frame);
    label->setBackgroundColor(UI::Color::clear());
    label->setText(text);
    label->setFont(std::move(font));
    label->setTextColor(colour);
    label->setTextAlignment(alignment);
    return label;
}

std::shared_ptr<UI::Button> makeWideButton(UI::Rect frame, std::string const& title, char const* normal, char const* highlighted)
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto normalImage = UI::Image::imageNamed(normal);
    auto highlightedImage = UI::Image::imageNamed(highlighted);
    // The cap of 10 points keeps the image's ends unstretched when the button is wide. An image
    // that cannot be found leaves that state without a background.
    button->setBackgroundImage(normalImage ? normalImage->stretchableImage(10, 0) : nullptr);
    button->setBackgroundImage(highlightedImage ? highlightedImage->stretchableImage(10, 0) : nullptr,
        UI::Control::Highlighted);
    // A caller may pass a height of 0 to get the image's own height, or 40 without an image.
    if (frame.height() <= 0)
        frame.size.height = normalImage ? normalImage->size().height : 40;
    button->setTitle(title);
    // The font has to be set before the title is measured below, since the measurement uses the
    // label's font.
    button->titleLabel().setFont(UI::Font::boldSystemFont(16));
    // Wider about its middle where the title needs it ("Supprimer le profil"); a title longer still
    // shrinks.
    double needed = std::ceil(button->titleLabel().font().sizeOfText(title).width) + 24;
    // The needed width includes 24 points of room around the text. With x 100, width 151 and 180
    // needed, x moves left by floor(29 / 2) = 14 to 86 and the width becomes 180.
    if (needed > frame.width()) {
        frame.origin.x -= std::floor((needed - frame.width()) / 2);
        frame.size.width = needed;
    }
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->titleLabel().setMinimumFontSize(12);
    button->setFrame(frame);
    button->setTitleShadowColor(ButtonShadow);
    button->titleLabel().setShadow(ButtonShadow, { 0, -1 });
    return button;
}

std::shared_ptr<UI::Button> makeAccessoryButton(int tag)
{
    auto normal = UI::Image::imageNamed("asanabase_accessory_normal.png");
    auto accessory = UI::Button::buttonWithType(UI::Button::Type::Custom);
    accessory->setBackgroundImage(normal);
    accessory->setBackgroundImage(UI::Image::imageNamed("asanabase_accessory_highlighted.png"), UI::Control::Highlighted);
    // The button takes the size of its normal image, or 29 by 29 without one, so it keeps an area
    // to touch.
    accessory->setFrame({ 0, 0, normal ? normal->size().width : 29, normal ? normal->size().height : 29 });
    accessory->setAdjustsImageWhenHighlighted(false);
    accessory->setTag(tag);
    return accessory;
}

}
