/*
 * Links a navigation stack to the toolkit container around it and to the tab item that stands for
 * it. The container is held by a plain pointer and the item is shared.
 */
#pragma once

#include "HXParentContainer.h"
#include "HXTabBarItem.h"

#include <ui/NavigationController.h>

class HXTabBarController;

// A navigation controller that tells its screens who holds it and stands for them in a toolkit tab bar.
class HXNavigationController : public UI::NavigationController, public HXParentContainer {
public:
    HXNavigationController() = default;
    explicit HXNavigationController(std::shared_ptr<UI::ViewController> root);
    ~HXNavigationController() override;
    std::string className() const override { return "HXNavigationController"; }

    HXParentContainer* hxParentViewController() const { return m_hxParentViewController; }
    void setHxParentViewController(HXParentContainer* parent) { m_hxParentViewController = parent; }
    std::shared_ptr<HXTabBarItem> const& hxTabBarItem() const { return m_hxTabBarItem; }
    void setHxTabBarItem(std::shared_ptr<HXTabBarItem> item) { m_hxTabBarItem = std::move(item); }
    // Derived from the parent by a cast, so there is no second link to keep in step; null without
    // a parent or when the parent is another kind of container.
    HXTabBarController* hxTabBarController() const;

protected:
    // Clears the screen's parent only if it still names this controller, since the screen may have
    // been given another one.
    void viewControllerWasRemoved(UI::ViewController& controller) override;

private:
    HXParentContainer* m_hxParentViewController { nullptr };
    std::shared_ptr<HXTabBarItem> m_hxTabBarItem;
};
