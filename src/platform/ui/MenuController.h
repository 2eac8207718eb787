#pragma once

#include "Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class View;

// The edit menu: one row of commands in a dark bubble above a rectangle of a view (below it when
// there is no room above), over the screens, popovers and sheets. Tapping a command hides the menu
// and runs the command; a touch anywhere else hides it and goes on to what lies there. Each command
// is a button titled and named (for screen readers and scripts) by its title.
class MenuController {
public:
    struct Item {
        std::string title;
        std::function<void()> action;
    };

    static MenuController& sharedMenuController();

    void setMenuItems(std::vector<Item> items) { m_items = std::move(items); }
    std::vector<Item> const& menuItems() const { return m_items; }
    // The rectangle the menu points at, in the view's coordinates (kept in window coordinates).
    void setTargetRect(Rect rect, View const* view);
    Rect targetRectInWindow() const { return m_target; }
    void setMenuVisible(bool visible, bool animated = false);
    bool isMenuVisible() const { return m_menuView != nullptr; }
    // The bubble while the menu shows.
    std::shared_ptr<View> const& menuView() const { return m_menuView; }

    // A touch beginning at a window point: one outside the bubble hides the menu.
    void touchBegan(Point pointInWindow);

private:
    MenuController() = default;
    void show();

    std::vector<Item> m_items;
    Rect m_target;
    std::shared_ptr<View> m_menuView;
};

}
