#include "HXBaseViewController.h"

#include "HXNavigationButtons.h"

#include <ui/Application.h>
#include <ui/BarButtonItem.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

#include <algorithm>
#include <cmath>

static constexpr float TitleLimit = 120;

template<typename Method>
std::function<void(UI::Control&)> HXBaseViewController::action(Method method)
{
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    return [weak, method](UI::Control&) {
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<HXBaseViewController*>(self.get()))
            (controller->*method)();
    };
}

static UI::BarButtonItem::Action barAction(std::weak_ptr<UI::ViewController> weak, void (HXBaseViewController::*method)())
{
    return [weak, method](UI::BarButtonItem&) {
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<HXBaseViewController*>(self.get()))
            (controller->*method)();
    };
}

void HXBaseViewController::loadView()
{
    UI::Size screen = UI::Screen::sizeFor(UI::Application::shared().statusBarOrientation());
    m_contentView = std::make_shared<UI::View>(UI::Rect { 0, 0, screen.width, screen.height });
    m_contentView->setAutoresizingMask(UI::View::FlexibleSize);
    setView(m_contentView);
    m_backgroundImageView = std::make_shared<UI::ImageView>(m_contentView->bounds());
    m_backgroundImageView->setAutoresizingMask(UI::View::FlexibleSize);
    m_backgroundImageView->setBackgroundColor(UI::Color::clear());
    m_backgroundImageView->setContentMode(UI::View::ContentMode::Bottom);
    m_contentView->addSubview(m_backgroundImageView);
    m_leftNavigationButton.reset();
    m_rightNavigationButton.reset();
    m_rightNavigationButtons.clear();
}

void HXBaseViewController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    auto landscape = landscapeBackgroundImageName();
    if (!landscape.empty())
        m_landscapeBackgroundImage = UI::Image::imageNamed(landscape);
    auto portrait = portraitBackgroundImageName();
    if (!portrait.empty())
        m_portraitBackgroundImage = UI::Image::imageNamed(portrait);
    m_backgroundImageView->setImage(m_portraitBackgroundImage);
}

void HXBaseViewController::viewWillAppear(bool animated)
{
    UI::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
    layoutFor(UI::Application::shared().statusBarOrientation());
}

void HXBaseViewController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    UI::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    layoutFor(orientation);
}

void HXBaseViewController::layoutFor(UI::InterfaceOrientation orientation)
{
    if (UI::isPortrait(orientation))
        layoutPortrait();
    else
        layoutLandscape();
}

float HXBaseViewController::widthForNavigationButtonText(std::string const& text) const
{
    return HXNavigationButtons::textWidth(text, TitleLimit);
}

void HXBaseViewController::reloadRightNavigationButtons()
{
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(HXNavigationButtons::rowContainer(m_rightNavigationButtons)));
}

void HXBaseViewController::layoutPortrait()
{
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(m_portraitBackgroundImage);
}

void HXBaseViewController::layoutLandscape()
{
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(m_landscapeBackgroundImage);
}

void HXBaseViewController::addBackNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = backBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXBaseViewController::backNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

void HXBaseViewController::addStandardBackNavigationButtonWithText(std::string const& title)
{
    // A custom left button would hide the way back that the screen below offers.
    if (m_leftNavigationButton) {
        m_leftNavigationButton.reset();
        navigationItem().setLeftBarButtonItem(nullptr);
    }
    navigationItem().setBackBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXBaseViewController::backNavigationButtonTapped)));
}

void HXBaseViewController::addLeftStandardNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton.reset();
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXBaseViewController::leftNavigationButtonTapped)));
}

void HXBaseViewController::addRightStandardNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton.reset();
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXBaseViewController::rightNavigationButtonTapped)));
}

void HXBaseViewController::addLeftNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = normalBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXBaseViewController::leftNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

void HXBaseViewController::addRightNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton = normalBarButtonItemWithText(title);
    m_rightNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXBaseViewController::rightNavigationButtonTapped));
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(m_rightNavigationButton));
}

void HXBaseViewController::addRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (!button || std::find(m_rightNavigationButtons.begin(), m_rightNavigationButtons.end(), button) != m_rightNavigationButtons.end())
        return;
    m_rightNavigationButtons.push_back(button);
    reloadRightNavigationButtons();
}

void HXBaseViewController::removeRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    auto it = std::find(m_rightNavigationButtons.begin(), m_rightNavigationButtons.end(), button);
    if (it == m_rightNavigationButtons.end())
        return;
    (*it)->removeFromSuperview();
    m_rightNavigationButtons.erase(it);
    reloadRightNavigationButtons();
}

std::shared_ptr<UI::Button> HXBaseViewController::backBarButtonItemWithText(std::string const& title) const
{
    double width = std::trunc(widthForNavigationButtonText(title)) + 18;
    return HXNavigationButtons::makeButton(title, backNavigationButtonImageForState(UI::Control::Normal),
        backNavigationButtonImageForState(UI::Control::Highlighted), { 0, 12, 0, 6 }, true, width);
}

std::shared_ptr<UI::Button> HXBaseViewController::normalBarButtonItemWithText(std::string const& title) const
{
    double width = std::trunc(widthForNavigationButtonText(title)) + 12;
    return HXNavigationButtons::makeButton(title, navigationButtonImageForState(UI::Control::Normal),
        navigationButtonImageForState(UI::Control::Highlighted), { 0, 6, 0, 6 }, false, width);
}

void HXBaseViewController::backNavigationButtonTapped()
{
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
