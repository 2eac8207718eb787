/*
 * Stores what a screen wants on the navigation bar. Each setter saves its value and then calls
 * notify(), which reports the change to the view system and to the bar's owner through the changed
 * callback.
 */
#include "NavigationItem.h"

#include "View.h"

namespace UI {

void NavigationItem::notify()
{
    View::noteChange();
    // The callback is empty while no navigation controller has hooked this item, so values can be
    // set beforehand.
    if (changed)
        changed();
}

void NavigationItem::setTitle(std::string title)
{
    m_title = std::move(title);
    notify();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    notify();
}

// A single item and the list of items are the same slot: setting either replaces the other.
void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool)
{
    m_left = item;
    m_leftItems.clear();
    if (item)
        m_leftItems.push_back(item);
    notify();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool)
{
    m_right = item;
    m_rightItems.clear();
    if (item)
        m_rightItems.push_back(item);
    notify();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    m_rightItems = std::move(items);
    // The single item mirrors the front of the list, or is null when the list is empty.
    m_right = m_rightItems.empty() ? nullptr : m_rightItems.front();
    notify();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    m_leftItems = std::move(items);
    m_left = m_leftItems.empty() ? nullptr : m_leftItems.front();
    notify();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    // Shown by the screen above this one, not by this screen itself.
    m_back = std::move(item);
    notify();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBack = hides;
    notify();
}

}
