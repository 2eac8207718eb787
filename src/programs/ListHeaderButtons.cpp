#include "ListHeaderButtons.h"

#include <ui/Image.h>

namespace ListHeaderButtons {

static std::shared_ptr<UI::Button> imageButton(char const* normal, char const* highlighted)
{
    auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto image = UI::Image::imageNamed(normal);
    button->setBackgroundImage(image, UI::Control::Normal);
    button->setBackgroundImage(UI::Image::imageNamed(highlighted), UI::Control::Highlighted);
    button->setFrame({ 0, 0, image ? image->size().width : 0, image ? image->size().height : 0 });
    return button;
}

std::shared_ptr<UI::Button> makeAddButton()
{
    return imageButton("myprograms_add_asanas_normal.png", "myprograms_add_asanas_highlighted.png");
}

std::shared_ptr<UI::Button> makeEditButton()
{
    return imageButton("myprograms_edit_asanas_normal.png", "myprograms_edit_asanas_highlighted.png");
}

void place(UI::Button& add, UI::Button& edit, double bottom)
{
    for (auto [button, x] : { std::pair { &add, 227.0 }, std::pair { &edit, 267.0 } }) {
        UI::Size size = button->frame().size;
        button->setFrame({ x, bottom - size.height, size.width, size.height });
    }
}

}
