#pragma once

#include "Geometry.h"
#include "IndexPath.h"
#include "TableView.h"

namespace UI {

class View;

// The one rule for screens that scroll a row clear of the keyboard. Where the keyboard covers some
// of the screen (the tablet's own, drawn over the window's foot), the row goes where the screen puts
// it. Where it covers nothing (a physical keyboard: its notifications carry a frame of no height),
// a row wholly in sight stays where it is, so nothing moves under the pointer, and a row partly out
// of sight moves only as far as it takes to show it whole.
namespace KeyboardAvoidance {

// The keyboard's frame in window coordinates while it shows or is about to (a text input has the
// focus); an empty rectangle otherwise.
Rect currentFrame();

// The part of the view the keyboard covers, in window coordinates (empty when it covers nothing).
Rect coveredPart(View const& view, Rect keyboard);

// Scrolls the row clear of the keyboard given by its frame in window coordinates: to the position
// when the keyboard covers some of `screen`, else only as far as the row needs to be whole in the
// part of the table the user sees. True when the content offset changed.
bool scrollRowClearOfKeyboard(TableView& table, IndexPath row, TableView::ScrollPosition position, bool animated, Rect keyboard,
    View const& screen);

}

}
