#include "HXViewController.h"

#include "HXNavigationButtons.h"
#include "HXNavigationController.h"
#include "HXTabBarController.h"
#include "HXTabBarItem.h"

#include <ui/ActivityIndicator.h>
#include <ui/Application.h>
#include <ui/BarButtonItem.h>
#include <ui/Screen.h>

#include <algorithm>
#include <cmath>

static constexpr float TitleLimit = 120;

HXViewController::HXViewController()
{
    UI::Size screen = UI::Screen::sizeFor(UI::Application::shared().statusBarOrientation());
    m_contentView = std::make_shared<UI::View>(UI::Rect { 0, 0, screen.width, screen.height });
    m_contentView->setAutoresizingMask(UI::View::FlexibleSize);
}

HXViewController::~HXViewController() = default;

template<typename Method>
std::function<void(UI::Control&)> HXViewController::action(Method method)
{
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    return [weak, method](UI::Control&) {
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<HXViewController*>(self.get()))
            (controller->*method)();
    };
}

static UI::BarButtonItem::Action barAction(std::weak_ptr<UI::ViewController> weak, void (HXViewController::*method)())
{
    return [weak, method](UI::BarButtonItem&) {
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<HXViewController*>(self.get()))
            (controller->*method)();
    };
}

void HXViewController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    auto& root = view();
    m_contentView->setFrame(root->bounds());
    root->insertSubview(m_contentView, 0);
    m_backgroundImageView = std::make_shared<UI::ImageView>(m_contentView->bounds());
    m_backgroundImageView->setAutoresizingMask(UI::View::FlexibleSize);
    m_backgroundImageView->setBackgroundColor(UI::Color::clear());
    m_backgroundImageView->setContentMode(UI::View::ContentMode::Bottom);
    m_contentView->insertSubview(m_backgroundImageView, 0);
    auto landscape = landscapeBackgroundImageName();
    if (!landscape.empty())
        m_landscapeBackgroundImage = UI::Image::imageNamed(landscape);
    auto portrait = portraitBackgroundImageName();
    if (!portrait.empty())
        m_portraitBackgroundImage = UI::Image::imageNamed(portrait);
    m_backgroundImageView->setImage(m_portraitBackgroundImage);
}

void HXViewController::viewWillAppear(bool animated)
{
    UI::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
    layoutFor(UI::Application::shared().statusBarOrientation());
}

void HXViewController::viewDidAppear(bool animated)
{
    UI::ViewController::viewDidAppear(animated);
    showMessageControllerIfPossible();
}

void HXViewController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    UI::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (isViewLoaded())
        layoutFor(orientation);
}

void HXViewController::layoutFor(UI::InterfaceOrientation orientation)
{
    if (UI::isPortrait(orientation))
        layoutPortrait();
    else
        layoutLandscape();
}

UI::ViewController* HXViewController::modalViewController() const
{
    if (auto* presented = UI::ViewController::modalViewController())
        return presented;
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
    if (auto* tabBar = hxTabBarController()) {
        tabBar->dismissModalViewControllerAnimated(animated);
        return;
    }
    UI::ViewController::dismissModalViewControllerAnimated(animated);
}

float HXViewController::widthForNavigationButtonText(std::string const& text) const
{
    return HXNavigationButtons::textWidth(text, TitleLimit);
}

void HXViewController::reloadRightNavigationButtons()
{
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(HXNavigationButtons::rowContainer(m_rightNavigationButtons)));
}

void HXViewController::reloadLeftNavigationButtons()
{
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(HXNavigationButtons::rowContainer(m_leftNavigationButtons)));
}

void HXViewController::setMessageController(std::shared_ptr<UI::ViewController> controller)
{
    m_messageController = std::move(controller);
    showMessageControllerIfPossible();
}

void HXViewController::showMessageControllerIfPossible()
{
    if (modalViewController() || !m_messageController)
        return;
    auto message = std::move(m_messageController);
    m_messageController.reset();
    presentModalViewController(std::move(message), true);
}

void HXViewController::showDimView()
{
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
    auto landscape = landscapeBackgroundImageName();
    m_landscapeBackgroundImage = landscape.empty() ? nullptr : UI::Image::imageNamed(landscape);
    auto portrait = portraitBackgroundImageName();
    m_portraitBackgroundImage = portrait.empty() ? nullptr : UI::Image::imageNamed(portrait);
    if (!m_backgroundImageView)
        return;
    bool isPortrait = UI::isPortrait(UI::Application::shared().statusBarOrientation());
    m_backgroundImageView->setImage(isPortrait ? m_portraitBackgroundImage : m_landscapeBackgroundImage);
}

void HXViewController::layoutPortrait()
{
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(m_portraitBackgroundImage);
}

void HXViewController::layoutLandscape()
{
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(m_landscapeBackgroundImage);
}

void HXViewController::addBackNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = backBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXViewController::backNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

void HXViewController::addStandardBackNavigationButtonWithText(std::string const& title)
{
    navigationItem().setBackBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXViewController::backNavigationButtonTapped)));
}

void HXViewController::addLeftStandardNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton.reset();
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXViewController::leftNavigationButtonTapped)));
}

void HXViewController::addRightStandardNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton.reset();
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXViewController::rightNavigationButtonTapped)));
}

void HXViewController::addLeftNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = normalBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXViewController::leftNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

void HXViewController::addRightNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton = normalBarButtonItemWithText(title);
    m_rightNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXViewController::rightNavigationButtonTapped));
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(m_rightNavigationButton));
}

void HXViewController::addRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (!button || std::find(m_rightNavigationButtons.begin(), m_rightNavigationButtons.end(), button) != m_rightNavigationButtons.end())
        return;
    m_rightNavigationButtons.push_back(button);
    reloadRightNavigationButtons();
}

void HXViewController::removeRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    auto it = std::find(m_rightNavigationButtons.begin(), m_rightNavigationButtons.end(), button);
    if (it == m_rightNavigationButtons.end())
        return;
    (*it)->removeFromSuperview();
    m_rightNavigationButtons.erase(it);
    reloadRightNavigationButtons();
}

void HXViewController::addLeftNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (!button || std::find(m_leftNavigationButtons.begin(), m_leftNavigationButtons.end(), button) != m_leftNavigationButtons.end())
        return;
    m_leftNavigationButtons.push_back(button);
    reloadLeftNavigationButtons();
}

void HXViewController::removeLeftNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    auto it = std::find(m_leftNavigationButtons.begin(), m_leftNavigationButtons.end(), button);
    if (it == m_leftNavigationButtons.end())
        return;
    (*it)->removeFromSuperview();
    m_leftNavigationButtons.erase(it);
    reloadLeftNavigationButtons();
}

std::shared_ptr<UI::Button> HXViewController::backBarButtonItemWithText(std::string const& title) const
{
    float l = backButtonTextLeftOffset(), h = textHorizontalOffset();
    double width = std::trunc(l + h + std::trunc(widthForNavigationButtonText(title)));
    return HXNavigationButtons::makeButton(title, backNavigationButtonImageForState(UI::Control::Normal),
        backNavigationButtonImageForState(UI::Control::Highlighted), { 0, l, 0, h }, true, width);
}

std::shared_ptr<UI::Button> HXViewController::normalBarButtonItemWithText(std::string const& title) const
{
    float h = textHorizontalOffset();
    double width = std::trunc(2 * h + std::trunc(widthForNavigationButtonText(title)));
    return HXNavigationButtons::makeButton(title, navigationButtonImageForState(UI::Control::Normal),
        navigationButtonImageForState(UI::Control::Highlighted), { 0, h, 0, h }, false, width);
}

std::shared_ptr<UI::Button> HXViewController::normalBarButtonItemWithText(std::string const& title, UI::ImageRef const& normalImage, UI::ImageRef const& highlightedImage) const
{
    double width = std::trunc(widthForNavigationButtonText(title)) + 20;
    return HXNavigationButtons::makeButton(title, normalImage, highlightedImage, { 0, 10, 0, 10 }, false, width);
}

void HXViewController::backNavigationButtonTapped()
{
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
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
        m_hxParentViewController = navigation;
        return navigation;
    }
    return nullptr;
}

HXTabBarController* HXViewController::hxTabBarController()
{
    if (auto* tabBar = dynamic_cast<HXTabBarController*>(m_hxParentViewController))
        return tabBar;
    if (auto* navigation = hxNavigationController())
        return navigation->hxTabBarController();
    return nullptr;
}
