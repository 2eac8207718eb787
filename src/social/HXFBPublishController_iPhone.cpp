#include "HXFBPublishController_iPhone.h"

#include <graphics/HXUILabelAdditions.h>
#include <ui/Color.h>
#include <ui/Image.h>

void HXFBPublishController_iPhone::loadView()
{
    HXFBPublishController::loadView();
    double width = view()->frame().size.width;

    titleLabel()->setFont(UI::Font::boldSystemFont(17));
    titleLabel()->setTextColor(UI::Color::rgb255(246, 149, 26));
    titleLabel()->setShadow(UI::Color::black(), { 0, -1 });

    auto panel = UI::Image::imageNamed("support_comment_panel.png");
    panelImageView()->setImage(panel ? panel->stretchableImage(20, 18) : nullptr);
    panelImageView()->setAutoresizingMask(UI::View::FlexibleRightMargin | UI::View::FlexibleBottomMargin);

    textView()->setTextColor(UI::Color::white(105.0 / 255));
    textView()->setTextAlignment(UI::TextAlignment::Left);
    textView()->setFont(UI::Font::fontWithName("HelveticaNeue", 15));
    textView()->setAutoresizingMask(UI::View::FlexibleRightMargin | UI::View::FlexibleBottomMargin);

    nameLabel()->setFrame({ 118, 200, width - 128, 36 });
    nameLabel()->setFont(UI::Font::boldSystemFont(15));
    nameLabel()->setTextColor(UI::Color::rgb255(248, 100, 208));

    descriptionLabel()->setFrame({ 118, nameLabel()->frame().maxY(), width - 128, 50 });
    descriptionLabel()->setFont(UI::Font::fontWithName("HelveticaNeue", 14));
    descriptionLabel()->setTextColor(UI::Color::white());
    descriptionLabel()->setShadow(UI::Color::black(), { 0, -1 });

    auto buttonImage = UI::Image::imageNamed("options_button.png");
    publishButton()->setBackgroundImage(buttonImage ? buttonImage->stretchableImage(12, 0) : nullptr);
    publishButton()->setFrame({ (width - 180) / 2, 340, 180, buttonImage ? buttonImage->size().height : 0 });
    publishButton()->titleLabel().setFont(UI::Font::boldSystemFont(12));
    publishButton()->setHidden(true);

    addRightStandardNavigationButtonWithText(localized("Post"));
}

void HXFBPublishController_iPhone::viewWillAppear(bool animated)
{
    HXFBPublishController::viewWillAppear(animated);
    auto frame = view()->frame();
    double width = frame.size.width;
    titleLabel()->setFrame({ 12, 16, width - 24, 20 });
    panelImageView()->setFrame({ frame.origin.x + 5, frame.origin.y + 37, width - 10, 152 });
    auto panel = panelImageView()->frame();
    textView()->setFrame({ panel.origin.x + 5, panel.origin.y + 5, panel.maxX() - 10, 140 });
    auto description = descriptionLabel()->frame();
    description.size.height = HXUILabelAdditions::contentHeight(*descriptionLabel());
    descriptionLabel()->setFrame(description);
}

bool HXFBPublishController_iPhone::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

void HXFBPublishController_iPhone::rightNavigationButtonTapped()
{
    sendPublish();
}
