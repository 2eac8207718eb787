/*
 * Builds picture buttons for list headers and lines them up at the header's bottom; creation sets
 * only the size, so place must run afterwards to give the position.
 */
#include "ListHeaderButtons.h"

#include <ui/Image.h>

namespace ListHeaderButtons {

// The background pictures carry no sign of their own, so a pictogram on them says what each does.
static std::shared_ptr<UI::Button> imageButton(char const* normal, char const* highlighted, char const* glyph)
{
    auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto image = UI::Image::imageNamed(normal);
    button->setBackgroundImage(image, UI::Control::Normal);
    button->setBackgroundImage(UI::Image::imageNamed(highlighted), UI::Control::Highlighted);
    button->setImage(UI::Image::imageNamed(glyph));
    // A picture that cannot be loaded gives a button of zero size rather than a null access.
    button->setFrame({ 0, 0, image ? image->size().width : 0, image ? image->size().height : 0 });
    return button;
}

std::shared_ptr<UI::Button> makeAddButton()
{
    return imageButton("myprograms_add_asanas_normal.png", "myprograms_add_asanas_highlighted.png", "myprograms_list_add_glyph.png");
}

std::shared_ptr<UI::Button> makeEditButton()
{
    return imageButton("myprograms_edit_asanas_normal.png", "myprograms_edit_asanas_highlighted.png", "myprograms_list_edit_glyph.png");
}

void place(UI::Button& add, UI::Button& edit, double bottom)
{
    // The pairs hold pointers so that the caller's buttons are moved, not copies. A button 30 high
    // in a header of 90 lands at y 60.
    for (auto [button, x] : { std::pair { &add, 227.0 }, std::pair { &edit, 267.0 } }) {
        UI::Size size = button->frame().size;
        button->setFrame({ x, bottom - size.height, size.width, size.height });
    }
}

}
