#pragma once

#include <ui/Button.h>

#include <memory>

// The add and edit buttons that the headers of the playlist lists carry at their right: each as
// large as its picture, at x 227 and 267, their bottoms on the header's bottom.
namespace ListHeaderButtons {
std::shared_ptr<UI::Button> makeAddButton();
std::shared_ptr<UI::Button> makeEditButton();
void place(UI::Button& add, UI::Button& edit, double bottom);
}
