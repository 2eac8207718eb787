#pragma once

#include <ui/Button.h>
#include <ui/Image.h>

#include <memory>
#include <string>
#include <vector>

// What the three base screens share about their navigation-bar buttons: the title measure, the
// custom button, and the container of a button row.
namespace HXNavigationButtons {

// Width of the text on one line in the bold 12-point system font, never more than the limit.
float textWidth(std::string const& text, float limit);

// A custom button with the two backgrounds, the white bold 12-point title and the insets; its frame
// is (0, 0, width, the normal image's height), the width raised to the normal image's whole width
// when smaller.
std::shared_ptr<UI::Button> makeButton(std::string const& title, UI::ImageRef const& normal, UI::ImageRef const& highlighted,
    UI::EdgeInsets insets, bool titleAlignedRight, double width);

// Lays the row side by side, 10 points apart, top-aligned, in a new container exactly as wide and
// as high as the buttons (0 by 0 for an empty row).
std::shared_ptr<UI::View> rowContainer(std::vector<std::shared_ptr<UI::Button>> const& row);

}
