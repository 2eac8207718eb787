/*
 * Builds a button from two stretchable pictures, makes it wide enough for its localized title and
 * returns it without adding it to a view.
 */
#include "ViewerCloseButton.h"

#include <foundation/Strings.h>
#include <ui/Image.h>

#include <algorithm>

std::shared_ptr<UI::Button> makeViewerCloseButton(UI::Rect const& bounds, std::function<void()> action)
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_program_highlighted.png");
    if (normal)
        button->setBackgroundImage(normal->stretchableImage(10, 0), UI::Control::Normal);
    if (highlighted)
        button->setBackgroundImage(highlighted->stretchableImage(10, 0), UI::Control::Highlighted);
    button->setTitle(Foundation::Strings::localized("CloseButtonTitle"));
    button->setTitleColor(UI::Color::white());
    button->titleLabel().setFont(UI::Font::boldSystemFont(16));
    button->titleLabel().setShadow(UI::Color::gray(), { 0, -1 });
    // Measured after the title and font are set, since both decide the width. A title 40 points
    // wide gives 64 and so the minimum of 71; one of 60 gives 84.
    double width = std::max(71.0, button->titleLabel().font().sizeOfText(button->titleLabel().text()).width + 24);
    double height = normal ? normal->size().height : 40;
    button->setFrame({ bounds.width() - width - 10, 10, width, height });
    // The left and bottom margins give way on a resize, which keeps the button 10 points from the
    // top and right edges.
    button->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleBottomMargin);
    button->addTarget(UI::Control::TouchUpInside, [action = std::move(action)](UI::Control&) {
        if (action)
            action();
    });
    return button;
}
