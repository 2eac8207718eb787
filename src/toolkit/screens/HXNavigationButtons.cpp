/*
 * Measures, builds and arranges navigation-bar buttons in free functions that share no state. A
 * caller measures a title with textWidth, adds its own insets and passes the sum to makeButton;
 * rowContainer then places several buttons in one view for a single bar item. Measuring and
 * building must use the same font, or titles are cut off.
 */
#include "HXNavigationButtons.h"

#include <ui/Font.h>

#include <algorithm>
#include <cmath>

namespace HXNavigationButtons {

float textWidth(std::string const& text, float limit)
{
    if (text.empty())
        return 0;
    double width = UI::Font::boldSystemFont(12).sizeOfText(text).width;
    return float(std::min(width, double(limit)));
}

std::shared_ptr<UI::Button> makeButton(std::string const& title, UI::ImageRef const& normal, UI::ImageRef const& highlighted,
    UI::EdgeInsets insets, bool titleAlignedRight, double width)
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
    button->setBackgroundImage(normal, UI::Control::Normal);
    button->setBackgroundImage(highlighted, UI::Control::Highlighted);
    button->setTitle(title, UI::Control::Normal);
    button->setTitleColor(UI::Color::white(), UI::Control::Normal);
    button->titleLabel().setFont(UI::Font::boldSystemFont(12));
    // The width keeps only the whole points of the title; the fraction left over must not turn the
    // title into an ellipsis.
    button->titleLabel().setLineBreakMode(UI::LineBreakMode::Clip);
    if (titleAlignedRight)
        button->titleLabel().setTextAlignment(UI::TextAlignment::Right);
    button->setTitleEdgeInsets(insets);
    // Without a normal image there is no least width and the height is 0.
    double imageWidth = normal ? std::trunc(normal->size().width) : 0;
    if (width < imageWidth)
        width = imageWidth;
    button->setFrame({ 0, 0, width, normal ? normal->size().height : 0 });
    return button;
}

std::shared_ptr<UI::View> rowContainer(std::vector<std::shared_ptr<UI::Button>> const& row)
{
    // A reload lays out the same buttons again, so each first leaves its former container.
    for (auto const& button : row) {
        if (button->superview())
            button->removeFromSuperview();
    }
    auto container = std::make_shared<UI::View>();
    double x = 0, tallest = 0, right = 0;
    for (auto const& button : row) {
        UI::Size size = button->frame().size;
        button->setFrame({ x, 0, size.width, size.height });
        tallest = std::max(tallest, size.height);
        container->addSubview(button);
        // The right edge is kept apart from x, which already includes the next gap: widths 40 and
        // 30 leave x at 90, but the container is 80 wide.
        right = x + size.width;
        x = right + 10;
    }
    container->setFrame({ 0, 0, right, tallest });
    return container;
}

}
