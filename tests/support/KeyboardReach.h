#pragma once

#include <ui/Application.h>
#include <ui/TableView.h>
#include <ui/Window.h>

#include <algorithm>

namespace TestSupport {

// The part of the table a person sees: inside the window, every clipping superview, and above the
// keyboard while it is shown. In window coordinates.
inline UI::Rect visiblePartAboveKeyboard(UI::TableView& table)
{
    auto& app = UI::Application::shared();
    UI::Rect visible = table.convertRect(table.bounds(), nullptr).intersection(app.window().bounds());
    for (UI::View* view = table.superview(); view; view = view->superview()) {
        if (view->clipsToBounds())
            visible = visible.intersection(view->convertRect(view->bounds(), nullptr));
    }
    if (app.isKeyboardVisible()) {
        double top = app.keyboardFrame().y();
        if (visible.maxY() > top)
            visible.size.height = std::max(0.0, top - visible.y());
    }
    return visible;
}

// Scrolls the table as a drag would (only to offsets its content and insets allow) to bring the row
// wholly into the part above the keyboard; true when it got there.
inline bool scrollRowAboveKeyboard(UI::TableView& table, UI::IndexPath row)
{
    UI::Application::shared().window().layoutIfNeeded();
    UI::Rect wanted = table.rectForRowAtIndexPath(row);
    if (wanted.isEmpty())
        return false;
    UI::Rect visible = visiblePartAboveKeyboard(table);
    if (visible.isEmpty())
        return false;
    UI::Rect inWindow = table.convertRect(wanted, nullptr);
    double offset = table.contentOffset().y;
    if (inWindow.maxY() > visible.maxY())
        offset += inWindow.maxY() - visible.maxY();
    if (inWindow.y() - (offset - table.contentOffset().y) < visible.y())
        offset -= visible.y() - (inWindow.y() - (offset - table.contentOffset().y));
    offset = std::clamp(offset, -table.contentInset().top, table.maximumContentOffset().y);
    table.setContentOffset({ table.contentOffset().x, offset });
    UI::Application::shared().window().layoutIfNeeded();
    inWindow = table.convertRect(wanted, nullptr);
    visible = visiblePartAboveKeyboard(table);
    return inWindow.y() >= visible.y() - 0.5 && inWindow.maxY() <= visible.maxY() + 0.5;
}

}
