#pragma once

#include "HXModalViewControllerHolder.h"
#include "HXParentContainer.h"
#include "HXTabBar.h"

#include <foundation/NotificationCenter.h>
#include <ui/ViewController.h>

#include <memory>
#include <vector>

class HXTabBarController;

class HXTabBarControllerDelegate {
public:
    virtual ~HXTabBarControllerDelegate() = default;
    // After a touch switched to another tab.
    virtual void tabBarControllerDidSelectItemAtIndex(HXTabBarController&, int /*index*/) { }
};

// Screens in tabs under a bar of image buttons. It is not a screen itself: its `view` is placed by
// its owner. Modal screens presented through it cover its whole view, tab bar included.
class HXTabBarController : public HXParentContainer {
public:
    HXTabBarController();
    ~HXTabBarController() override;
    HXTabBarController(HXTabBarController const&) = delete;
    HXTabBarController& operator=(HXTabBarController const&) = delete;

    std::shared_ptr<UI::View> const& view() const { return m_view; }
    std::shared_ptr<UI::View> const& contentView() const { return m_contentView; }

    // Each screen is a toolkit base screen or a toolkit navigation controller.
    std::vector<std::shared_ptr<UI::ViewController>> const& controllers() const { return m_controllers; }
    void setControllers(std::vector<std::shared_ptr<UI::ViewController>> controllers);
    std::shared_ptr<HXTabBar> const& tabBar() const { return m_tabBar; }
    void setTabBar(std::shared_ptr<HXTabBar> tabBar) { m_tabBar = std::move(tabBar); }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    UI::ViewController* selectedViewController() const;
    float tabBarHeight() const { return m_tabBarHeight; }
    void setTabBarHeight(float height);
    bool tabBarHidden() const { return m_tabBar && m_tabBar->isHidden(); }
    void setTabBarHidden(bool hidden);

    HXTabBarControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXTabBarControllerDelegate* delegate) { m_delegate = delegate; }

    UI::ViewController* modalViewController() const;
    void presentModalViewController(std::shared_ptr<UI::ViewController> controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    HXModalViewControllerHolder& controllerHolder() const { return *m_controllerHolder; }

    void itemTouched(HXTabBarItem* item);
    void updateFrame();
    // The area beside the status bar, both in screen coordinates.
    static UI::Rect frameBesideStatusBar(UI::Rect statusBar, UI::Rect screen);

private:
    std::shared_ptr<UI::View> m_view;
    std::shared_ptr<UI::View> m_contentView;
    std::vector<std::shared_ptr<UI::ViewController>> m_controllers;
    std::shared_ptr<HXTabBar> m_tabBar;
    int m_selectedIndex { 0 };
    float m_tabBarHeight { 0 };
    std::shared_ptr<HXModalViewControllerHolder> m_controllerHolder;
    HXTabBarControllerDelegate* m_delegate { nullptr };
    Foundation::ObserverToken m_statusBarObserver;
};
