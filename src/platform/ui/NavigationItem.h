#pragma once

#include "BarButtonItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class View;

// What a screen shows on the navigation bar while it is on top: its title (or title view), its left
// and right items, and the item that the screens pushed above it show as their way back.
class NavigationItem {
public:
    std::string const& title() const { return m_title; }
    void setTitle(std::string title);
    std::shared_ptr<View> const& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);

    std::shared_ptr<BarButtonItem> const& leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    std::shared_ptr<BarButtonItem> const& rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    std::vector<std::shared_ptr<BarButtonItem>> const& rightBarButtonItems() const { return m_rightItems; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    std::vector<std::shared_ptr<BarButtonItem>> const& leftBarButtonItems() const { return m_leftItems; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    std::shared_ptr<BarButtonItem> const& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool hides, bool animated = false);

    // The bar showing this item rebuilds itself on every change.
    std::function<void()> changed;

private:
    void notify();
    std::string m_title;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<BarButtonItem> m_left;
    std::shared_ptr<BarButtonItem> m_right;
    std::vector<std::shared_ptr<BarButtonItem>> m_leftItems;
    std::vector<std::shared_ptr<BarButtonItem>> m_rightItems;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBack { false };
};

}
