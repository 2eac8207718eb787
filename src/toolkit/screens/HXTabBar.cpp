/*
 * Places the items once, at construction, each as large as its normal background image, or 60 by
 * 44 when it has none.
 */
#include "HXTabBar.h"

HXTabBar::HXTabBar(std::vector<std::shared_ptr<HXTabBarItem>> items)
    : m_items(std::move(items))
{
    double x = 0;
    for (auto const& item : m_items) {
        UI::Size size { 60, 44 };
        if (auto image = item->backgroundImageForState(UI::Control::Normal))
            size = image->size();
        item->setFrame({ x, 0, size.width, size.height });
        x += size.width;
        item->setAdjustsImageWhenHighlighted(false);
        addSubview(item);
    }
}
