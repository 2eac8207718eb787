#include "HXTwitterPublishController_iPhone.h"

#include <graphics/HXUILabelAdditions.h>
#include <ui/Color.h>
#include <ui/Image.h>

void HXTwitterPublishController_iPhone::loadView()
{
    HXTwitterPublishController::loadView();
    double width = view()->frame().size.width;

    titleLabel()->setFont(UI::Font::boldSystemFont(17));
    titleLabel()->setTextColor(UI::Color::rgb255(246, 149, 26));
    titleLabel()->setShadow(UI::Color::black(), { 0, -1 });

    auto panel = UI::Image::imageNamed("twitter_message_panel.png");
    panelImageView()->setImage(panel ? panel->stretchableImage(20, 18) : nullptr);

    textView()->setFont(UI::Font::fontWithName("HelveticaNeue", 15));
    textView()->setTextColor(UI::Color::white(0.41));
    textView()->setTextAlignment(UI::TextAlignment::Left);

    nameLabel()->setFrame({ 118, 200, width - 128, 36 });
    nameLabel()->setFont(UI::Font::boldSystemFont(15));
    nameLabel()->setTextColor(UI::Color::rgb255(248, 100, 208));

    descriptionLabel()->setFrame({ 118, nameLabel()->frame().maxY(), width - 128, 0 });
    descriptionLabel()->setFont(UI::Font::fontWithName("HelveticaNeue", 14));
    descriptionLabel()->setTextColor(UI::Color::white());
    descriptionLabel()->setShadow(UI::Color::black(), { 0, -1 });
    auto description = descriptionLabel()->frame();
    description.size.height = HXUILabelAdditions::contentHeight(*descriptionLabel());
    descriptionLabel()->setFrame(description);

    // Sending is the navigation bar's button; the form's own button is never shown.
    publishButton()->setHidden(true);
    addRightStandardNavigationButtonWithText(localized("Post"));
}

void HXTwitterPublishController_iPhone::viewWillAppear(bool animated)
{
    HXTwitterPublishController::viewWillAppear(animated);
    auto frame = view()->frame();
    double width = frame.size.width;
    titleLabel()->setFrame({ 12, 16, width - 24, 20 });
    panelImageView()->setFrame({ frame.origin.x + 5, frame.origin.y + 37, width - 10, 152 });
    auto panel = panelImageView()->frame();
    textView()->setFrame({ panel.origin.x + 5, panel.origin.y + 5, panel.maxX() - 10, 140 });
}
