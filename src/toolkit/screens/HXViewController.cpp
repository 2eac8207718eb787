/*
 * Gives a screen its content and background views on loading, and routes modal presentation to the
 * tab-bar controller above it, or to the platform when there is none. The container is found by
 * following m_hxParentViewController, directly or through a navigation controller. A message
 * screen waits in m_messageController until the screen appears or the message is set with nothing
 * else presented.
 */
#include "HXViewController.h"

#include "HXNavigationButtons.h"
#include "HXNavigationController.h"
#include "HXTabBarController.h"
#include "HXTabBarItem.h"

#include <ui/ActivityIndicator.h>
#include <ui/Application.h>

#include <cmath>

HXViewController::HXViewController()
    : HXScreenBase({ .animatesNavigationBar = true, .laysOutOnlyWhenLoaded = true })
{
    makeContentView();
}

HXViewController::~HXViewController() = default;

void HXViewController::viewDidLoad()
{
    // The view comes from the platform or from a subclass; the content view goes at its back.
    auto& root = view();
    // The content view and the background are in place before the base class runs its own load
    // step.
    contentView()->setFrame(root->bounds());
    root->insertSubview(contentView(), 0);
    makeBackgroundImageView();
    HXScreenBase::viewDidLoad();
}

void HXViewController::viewDidAppear(bool animated)
{
    UI::ViewController::viewDidAppear(animated);
    showMessageControllerIfPossible();
}

UI::ViewController* HXViewController::modalViewController() const
{
    if (auto* presented = UI::ViewController::modalViewController())
        return presented;
    // The cast is needed because the lookup is not const: it may store the navigation controller
    // it finds.
    if (auto* tabBar = const_cast<HXViewController*>(this)->hxTabBarController())
        return tabBar->modalViewController();
    return nullptr;
}

void HXViewController::presentModalViewController(std::shared_ptr<UI::ViewController> controller, bool animated)
{
    if (auto* tabBar = hxTabBarController()) {
        tabBar->presentModalViewController(std::move(controller), animated);
        return;
    }
    UI::ViewController::presentModalViewController(std::move(controller), animated);
}

void HXViewController::dismissModalViewControllerAnimated(bool animated)
{
    // Takes the same route as presentModalViewController; a screen presented by the tab-bar
    // controller has to be dismissed there.
    if (auto* tabBar = hxTabBarController()) {
        tabBar->dismissModalViewControllerAnimated(animated);
        return;
    }
    UI::ViewController::dismissModalViewControllerAnimated(animated);
}

void HXViewController::setMessageController(std::shared_ptr<UI::ViewController> controller)
{
    m_messageController = std::move(controller);
    showMessageControllerIfPossible();
}

void HXViewController::showMessageControllerIfPossible()
{
    // A message that cannot be shown yet stays stored, and the next viewDidAppear tries again.
    if (modalViewController() || !m_messageController)
        return;
    // Taken out of the member before presenting, so that a repeated call finds nothing and the
    // message is shown once.
    auto message = std::move(m_messageController);
    m_messageController.reset();
    presentModalViewController(std::move(message), true);
}

void HXViewController::showDimView()
{
    // Removes an earlier overlay, so repeated calls never stack two.
    hideDimView();
    auto& root = view();
    auto dim = std::make_shared<UI::View>(root->bounds());
    dim->setBackgroundColor(UI::Color::white(0, 0.5));
    auto spinner = std::make_shared<UI::ActivityIndicator>(UI::ActivityIndicator::Style::White);
    spinner->setAutoresizingMask(UI::View::FlexibleMargins);
    spinner->setCenter(dim->bounds().center());
    spinner->startAnimating();
    dim->addSubview(spinner);
    root->addSubview(dim);
    // Held weakly: the root view owns the overlay, and the pointer empties by itself if that view
    // goes away.
    m_dimView = dim;
}

void HXViewController::hideDimView()
{
    if (auto dim = m_dimView.lock())
        dim->removeFromSuperview();
    m_dimView.reset();
}

void HXViewController::updateBackgroundImageView()
{
    loadBackgroundImages();
    if (!backgroundImageView())
        return;
    bool isPortrait = UI::isPortrait(UI::Application::shared().statusBarOrientation());
    backgroundImageView()->setImage(isPortrait ? portraitBackgroundImage() : landscapeBackgroundImage());
}

std::shared_ptr<UI::Button> HXViewController::normalBarButtonItemWithText(std::string const& title, UI::ImageRef const& normalImage, UI::ImageRef const& highlightedImage) const
{
    // The 20 makes up for the insets of 10 on the left and right: a text 43.7 wide gives 43 + 20 =
    // 63.
    double width = std::trunc(widthForNavigationButtonText(title)) + 20;
    return HXNavigationButtons::makeButton(title, normalImage, highlightedImage, { 0, 10, 0, 10 }, false, width);
}

void HXViewController::setHxTabBarItem(std::shared_ptr<HXTabBarItem> item)
{
    m_hxTabBarItem = std::move(item);
}

HXNavigationController* HXViewController::hxNavigationController()
{
    if (auto* navigation = dynamic_cast<HXNavigationController*>(m_hxParentViewController))
        return navigation;
    if (auto* navigation = dynamic_cast<HXNavigationController*>(navigationController())) {
        // Remembered as the parent, so later calls find it with the first cast.
        m_hxParentViewController = navigation;
        return navigation;
    }
    return nullptr;
}

HXTabBarController* HXViewController::hxTabBarController()
{
    if (auto* tabBar = dynamic_cast<HXTabBarController*>(m_hxParentViewController))
        return tabBar;
    // The screen may sit in a navigation controller that is itself a tab, so the question is
    // passed up.
    if (auto* navigation = hxNavigationController())
        return navigation->hxTabBarController();
    return nullptr;
}
