#include "HXTwitterPublishController_iPad.h"

#include <graphics/HXUILabelAdditions.h>
#include <ui/Image.h>

void HXTwitterPublishController_iPad::loadView()
{
    HXTwitterPublishController::loadView();
    double width = view()->frame().size.width;

    titleLabel()->setFrame({ 20, 10, width - 40, 40 });
    titleLabel()->setFont(UI::Font::boldSystemFont(20));

    auto panel = UI::Image::imageNamed("support_comment_panel.png");
    panelImageView()->setImage(panel ? panel->stretchableImage(20, 20) : nullptr);
    panelImageView()->setFrame({ 20, titleLabel()->frame().maxY() + 10, width - 40, 180 });
    textView()->setFrame(panelImageView()->frame());

    auto thumb = UI::Image::imageNamed("twitter_thumb.png");
    m_thumbImageView = std::make_shared<UI::ImageView>(thumb);
    UI::Size thumbSize = thumb ? thumb->size() : UI::Size {};
    m_thumbImageView->setFrame({ 0, panelImageView()->frame().maxY(), thumbSize.width, thumbSize.height });
    view()->addSubview(m_thumbImageView);

    nameLabel()->setFrame({ 200, 300, width - 128, 36 });
    nameLabel()->setFont(UI::Font::boldSystemFont(18));

    descriptionLabel()->setFrame({ 200, nameLabel()->frame().maxY(), 320, 0 });
    descriptionLabel()->setFont(UI::Font::systemFont(18));
    auto description = descriptionLabel()->frame();
    description.size.height = HXUILabelAdditions::contentHeight(*descriptionLabel());
    descriptionLabel()->setFrame(description);

    auto buttonImage = UI::Image::imageNamed("food_button_normal.png");
    publishButton()->setBackgroundImage(buttonImage ? buttonImage->stretchableImage(10, 0) : nullptr);
    publishButton()->setFrame({ (width - 220) / 2, 480, 220, buttonImage ? buttonImage->size().height : 0 });
    publishButton()->titleLabel().setFont(UI::Font::boldSystemFont(16));
}
