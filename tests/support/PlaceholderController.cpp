/*
 * Builds a bare screen that shows only its own title: construction sets the title and background
 * images, and loading the view adds a back button and one centred label.
 */
#include "PlaceholderController.h"

#include <ui/Color.h>
#include <ui/Font.h>

PlaceholderController::PlaceholderController(std::string title)
{
    setTitle(std::move(title));
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
}

void PlaceholderController::loadView()
{
    BaseController::loadView();
    addStandardBackNavigationButtonWithText("Back");
    auto bounds = view()->bounds();
    // The label is 80 high around the middle: in a view 480 high it runs from 200 to 280.
    m_label = std::make_shared<UI::Label>(UI::Rect { 10, bounds.size.height / 2 - 40, bounds.size.width - 20, 80 });
    m_label->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleMargins);
    m_label->setTextAlignment(UI::TextAlignment::Center);
    // The text holds a line break, so the label must not be kept to one line.
    m_label->setNumberOfLines(0);
    m_label->setFont(UI::Font::boldSystemFont(20));
    m_label->setTextColor(UI::Color::rgb255(96, 0, 66));
    m_label->setBackgroundColor(UI::Color::clear());
    m_label->setText(title() + "\n(stand-in screen)");
    view()->addSubview(m_label);
}
