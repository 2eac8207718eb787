#pragma once

#include "HXTabBarItem.h"

#include <memory>
#include <vector>

// The bar of tab buttons, laid side by side from the left in the order given.
class HXTabBar : public UI::View {
public:
    explicit HXTabBar(std::vector<std::shared_ptr<HXTabBarItem>> items);
    std::string className() const override { return "HXTabBar"; }
    std::vector<std::shared_ptr<HXTabBarItem>> const& items() const { return m_items; }

private:
    std::vector<std::shared_ptr<HXTabBarItem>> m_items;
};
