/*
 * Keeps a set of screens, shows the selected one inside the content view and puts a bar with one
 * button per screen below it. setControllers links each screen to this container, wires its button
 * to itemTouched and builds a new bar; itemTouched turns the button's position into an index and
 * calls setSelectedIndex, which swaps the views. The order of the bar's items must therefore match
 * m_controllers. Modal screens go through a separate holder whose view is laid over everything
 * else.
 */
#include "HXTabBarController.h"

#include "HXNavigationController.h"
#include "HXViewController.h"

#include <ui/Application.h>
#include <ui/Font.h>
#include <ui/Screen.h>

#include <algorithm>

// Does nothing for a null controller or one of another type, since both casts then give null.
static void setParent(UI::ViewController* controller, HXParentContainer* parent)
{
    if (auto* screen = dynamic_cast<HXViewController*>(controller))
        screen->setHxParentViewController(parent);
    else if (auto* navigation = dynamic_cast<HXNavigationController*>(controller))
        navigation->setHxParentViewController(parent);
}

// Null also when the screen is of a known type but has no item set, so callers must check.
static std::shared_ptr<HXTabBarItem> tabItemOf(UI::ViewController* controller)
{
    if (auto* screen = dynamic_cast<HXViewController*>(controller))
        return screen->hxTabBarItem();
    if (auto* navigation = dynamic_cast<HXNavigationController*>(controller))
        return navigation->hxTabBarItem();
    return nullptr;
}

HXTabBarController::HXTabBarController()
{
    UI::Size screen = UI::Screen::sizeFor(UI::Application::shared().statusBarOrientation());
    m_view = std::make_shared<UI::View>(UI::Rect { 0, 0, screen.width, screen.height });
    m_view->setAutoresizingMask(UI::View::FlexibleSize);
    // A starting height only; setTabBarHeight and setTabBarHidden work it out again from the
    // view's bounds.
    m_contentView = std::make_shared<UI::View>(UI::Rect { 0, 0, screen.width, screen.height - 64 });
    m_contentView->setAutoresizingMask(UI::View::FlexibleSize);
    m_view->addSubview(m_contentView);
    m_controllerHolder = std::make_shared<HXModalViewControllerHolder>();
    // The callback captures this, so the observation must not outlast the controller; its token is
    // kept as a member.
    m_statusBarObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        UI::ApplicationDidChangeStatusBarFrameNotification, [this](Foundation::Notification const&) { updateFrame(); });
    updateFrame();
}

HXTabBarController::~HXTabBarController()
{
    // The tab buttons belong to the screens and may outlive this controller.
    if (m_tabBar) {
        for (auto const& item : m_tabBar->items())
            item->removeAllTargets(UI::Control::TouchDown);
    }
    // Screens keep a plain pointer to their container and are shared, so one that lives on must
    // not be left pointing here.
    for (auto const& controller : m_controllers)
        setParent(controller.get(), nullptr);
}

// Each axis is worked out alone: a bar that starts past 0 leaves the space before it, one that
// ends short of the screen leaves the space after it, and one that spans the axis leaves it whole.
// On a 320 by 480 screen, a bar of 320 by 20 at the top gives { 0, 20, 320, 460 }; a bar of 20 by
// 480 at x 300 gives { 0, 0, 300, 480 }. An empty bar at the origin gives the full screen.
UI::Rect HXTabBarController::frameBesideStatusBar(UI::Rect statusBar, UI::Rect screen)
{
    double x = 0, width = screen.width();
    if (statusBar.x() > 0) {
        width = statusBar.x();
    } else if (statusBar.maxX() < screen.maxX()) {
        x = statusBar.maxX();
        width = screen.maxX() - statusBar.maxX();
    }
    double y = 0, height = screen.height();
    if (statusBar.y() > 0) {
        height = statusBar.y();
    } else if (statusBar.maxY() < screen.maxY()) {
        y = statusBar.maxY();
        height = screen.maxY() - statusBar.maxY();
    }
    return { x, y, width, height };
}

void HXTabBarController::updateFrame()
{
    auto& app = UI::Application::shared();
    UI::Size screen = app.screenSize();
    m_view->setFrame(frameBesideStatusBar(app.statusBarFrame(), { 0, 0, screen.width, screen.height }));
}

void HXTabBarController::setControllers(std::vector<std::shared_ptr<UI::ViewController>> controllers)
{
    for (auto const& controller : m_controllers) {
        // A screen that was never shown is not asked for its view just to remove it.
        if (controller->isViewLoaded())
            controller->view()->removeFromSuperview();
        setParent(controller.get(), nullptr);
    }
    m_controllers = std::move(controllers);

    std::vector<std::shared_ptr<HXTabBarItem>> items;
    for (auto const& controller : m_controllers) {
        setParent(controller.get(), this);
        auto item = tabItemOf(controller.get());
        // A screen without an item still gets a button, so that positions in the bar stay equal to
        // indexes in m_controllers.
        if (!item)
            item = std::make_shared<HXTabBarItem>();
        item->titleLabel().setFont(UI::Font::systemFont(12));
        // The item belongs to the screen and may have been wired by an earlier call; a leftover
        // target would handle the same touch twice.
        item->removeAllTargets(UI::Control::TouchDown);
        // Captured as a plain pointer, because a shared one stored in the item's own target would
        // keep the item alive for good.
        HXTabBarItem* raw = item.get();
        item->addTarget(UI::Control::TouchDown, [this, raw](UI::Control&) { itemTouched(raw); });
        items.push_back(item);
    }

    if (m_tabBar)
        m_tabBar->removeFromSuperview();
    m_tabBar = std::make_shared<HXTabBar>(items);
    // The bar's constructor sets the item frames, so the insets can only be worked out now: an
    // item 44 high gets a top inset of 28, which leaves 16 for the title.
    for (auto const& item : m_tabBar->items())
        item->setTitleEdgeInsets({ item->frame().height() - 16, 0, 0, 0 });
    m_tabBar->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleTopMargin);
    m_tabBar->setFrame({ 0, m_contentView->frame().maxY(), m_view->bounds().width(), m_tabBarHeight });
    m_view->addSubview(m_tabBar);
    // The second tab is the one selected at first, as the toolkit always did.
    setSelectedIndex(1);
}

// With a view 460 high and a height of 49, the content gets 411 and the bar starts at y 411.
void HXTabBarController::setTabBarHeight(float height)
{
    m_tabBarHeight = height;
    UI::Rect bounds = m_view->bounds();
    m_contentView->setFrame({ 0, 0, bounds.width(), bounds.height() - height });
    if (m_tabBar)
        m_tabBar->setFrame({ 0, m_contentView->frame().maxY(), bounds.width(), height });
}

void HXTabBarController::setTabBarHidden(bool hidden)
{
    if (!m_tabBar)
        return;
    m_tabBar->setHidden(hidden);
    UI::Rect bounds = m_view->bounds();
    // m_tabBarHeight is left alone while the bar is hidden, so showing it again restores the same
    // split.
    m_contentView->setFrame(hidden ? bounds : UI::Rect { 0, 0, bounds.width(), bounds.height() - m_tabBarHeight });
}

void HXTabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= int(m_controllers.size()))
        return;
    // The old index may date from an earlier, longer list, so it is checked as well.
    if (m_selectedIndex >= 0 && m_selectedIndex < int(m_controllers.size())) {
        auto& old = m_controllers[size_t(m_selectedIndex)];
        if (auto item = tabItemOf(old.get()))
            item->setSelected(false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
    }
    m_selectedIndex = index;
    auto& now = m_controllers[size_t(index)];
    if (auto item = tabItemOf(now.get()))
        item->setSelected(true);
    // Sized on each switch, because the content view may have changed size while this screen's
    // view was detached from it.
    now->view()->setFrame(m_contentView->bounds());
    m_contentView->addSubview(now->view());
}

UI::ViewController* HXTabBarController::selectedViewController() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= int(m_controllers.size()))
        return nullptr;
    return m_controllers[size_t(m_selectedIndex)].get();
}

UI::ViewController* HXTabBarController::modalViewController() const
{
    return m_controllerHolder->modalViewController();
}

void HXTabBarController::presentModalViewController(std::shared_ptr<UI::ViewController> controller, bool animated)
{
    auto& holderView = m_controllerHolder->view();
    holderView->setFrame(m_view->bounds());
    // Added on each presentation so that it lies above the tab bar, and before the holder presents
    // anything in it.
    m_view->addSubview(holderView);
    m_controllerHolder->presentModalViewController(std::move(controller), animated);
}

void HXTabBarController::dismissModalViewControllerAnimated(bool animated)
{
    m_controllerHolder->dismissModalViewControllerAnimated(animated);
}

void HXTabBarController::itemTouched(HXTabBarItem* item)
{
    if (!m_tabBar)
        return;
    auto const& items = m_tabBar->items();
    auto it = std::find_if(items.begin(), items.end(), [item](auto const& i) { return i.get() == item; });
    if (it == items.end())
        return;
    int index = int(it - items.begin());
    // A touch on the selected tab is not reported; it takes a navigation controller back to its
    // first screen.
    if (index == m_selectedIndex) {
        if (auto* navigation = dynamic_cast<UI::NavigationController*>(selectedViewController()))
            navigation->popToRootViewControllerAnimated(true);
        return;
    }
    setSelectedIndex(index);
    // Only touches are reported; a direct call of setSelectedIndex does not reach the delegate.
    if (m_delegate)
        m_delegate->tabBarControllerDidSelectItemAtIndex(*this, index);
}
