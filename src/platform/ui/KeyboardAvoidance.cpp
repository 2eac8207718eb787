#include "KeyboardAvoidance.h"

#include "Application.h"
#include "LayoutCheck.h"
#include "TextInput.h"
#include "View.h"

#include <algorithm>

namespace UI::KeyboardAvoidance {

Rect currentFrame()
{
    auto& app = Application::shared();
    // When typing begins the keyboard is still on its way up; it will cover what its frame says.
    if (app.isKeyboardVisible() || dynamic_cast<TextInput*>(app.firstResponder()))
        return app.keyboardFrame();
    return {};
}

Rect coveredPart(View const& view, Rect keyboard)
{
    if (keyboard.isEmpty())
        return {};
    return keyboard.intersection(view.convertRect(view.bounds(), nullptr));
}

// What of the table's content the user sees, in the table's own coordinates: its bounds, cut by
// every clipping view around it and by the window.
static Rect seenPart(TableView const& table)
{
    View const* top = &table;
    while (top->superview())
        top = top->superview();
    return table.convertRectFrom(LayoutCheck::visibleRect(table, *top), top);
}

bool scrollRowClearOfKeyboard(TableView& table, IndexPath row, TableView::ScrollPosition position, bool animated, Rect keyboard,
    View const& screen)
{
    Point before = table.contentOffset();
    if (!coveredPart(screen, keyboard).isEmpty()) {
        table.scrollToRowAtIndexPath(row, position, animated);
        return !(table.contentOffset() == before);
    }
    Rect wanted = table.rectForRowAtIndexPath(row);
    Rect seen = seenPart(table);
    if (wanted.isEmpty() || seen.isEmpty())
        return false;
    double dy = 0;
    if (wanted.maxY() > seen.maxY())
        dy = wanted.maxY() - seen.maxY();
    // A row taller than what shows keeps its top in sight.
    if (wanted.minY() - dy < seen.minY())
        dy = wanted.minY() - seen.minY();
    if (dy == 0)
        return false;
    double lowest = -table.contentInset().top;
    double y = std::clamp(before.y + dy, lowest, std::max(lowest, table.maximumContentOffset().y));
    table.setContentOffset({ before.x, y }, animated);
    return !(table.contentOffset() == before);
}

}
