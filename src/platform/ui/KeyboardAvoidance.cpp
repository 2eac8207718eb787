#include "KeyboardAvoidance.h"

#include "Application.h"
#include "View.h"
#include "Window.h"

#include <algorithm>

namespace UI::KeyboardAvoidance {

Rect currentFrame()
{
    auto& app = Application::shared();
    return app.isKeyboardVisible() ? app.keyboardFrame() : Rect {};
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
    Rect seen = table.bounds();
    for (View const* view = table.superview(); view; view = view->superview()) {
        if (view->clipsToBounds() || view == table.window())
            seen = seen.intersection(table.convertRectFrom(view->bounds(), view));
    }
    return seen;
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
