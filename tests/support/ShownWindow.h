#pragma once

#include <ui/Geometry.h>
#include <ui/Image.h>

#include <memory>
#include <string>
#include <vector>

namespace Render {
class WindowHost;
}

namespace TestSupport {

// The host's window as the X server has it, window id and place on the screen; empty when the
// window is not on an X server.
struct XWindow {
    unsigned long id { 0 };
    UI::Rect frame;
};
XWindow xWindowOf(Render::WindowHost const& host);

// What the X server shows where the host's window lies, read back from the screen (what the user
// sees, not the picture the host meant to show); parts beyond the screen stay clear. Null when the
// window is not on an X server.
std::shared_ptr<UI::Image> shownWindow(Render::WindowHost const& host);

// The rows of the shown window that are not the host's last frame drawn at `drawing` (the window's
// coordinates) with black beside it. A row counts as wrong when more than a few of its pixels differ
// (the pointer may lie over it).
std::vector<int> rowsNotShowingTheFrame(UI::Image const& shown, UI::Image const& frame, UI::Rect drawing);
// The rows as ranges, "0-67, 690-699".
std::string describeRows(std::vector<int> const& rows);

}
