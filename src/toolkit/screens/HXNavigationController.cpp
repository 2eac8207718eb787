#include "HXNavigationController.h"

#include "HXTabBarController.h"
#include "HXViewController.h"

HXNavigationController::HXNavigationController(std::shared_ptr<UI::ViewController> root)
    : UI::NavigationController(root)
{
    if (auto* screen = dynamic_cast<HXViewController*>(root.get()))
        screen->setHxParentViewController(this);
}

HXNavigationController::~HXNavigationController()
{
    // Screens that outlive the stack must not keep pointing here.
    for (auto const& controller : viewControllers()) {
        auto* screen = dynamic_cast<HXViewController*>(controller.get());
        if (screen && screen->hxParentViewController() == this)
            screen->setHxParentViewController(nullptr);
    }
}

void HXNavigationController::viewControllerWasRemoved(UI::ViewController& controller)
{
    // A screen taken off the stack may outlive it, and no longer lives in it either way.
    auto* screen = dynamic_cast<HXViewController*>(&controller);
    if (screen && screen->hxParentViewController() == this)
        screen->setHxParentViewController(nullptr);
}

HXTabBarController* HXNavigationController::hxTabBarController() const
{
    return dynamic_cast<HXTabBarController*>(m_hxParentViewController);
}
