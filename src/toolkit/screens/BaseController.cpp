#include "BaseController.h"

#include "HXNavigationButtons.h"
#include "TapSoundPlayer.h"

#include <ui/Application.h>
#include <ui/BarButtonItem.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

#include <algorithm>
#include <cmath>

static constexpr float TitleLimit = 200;

BaseController::BaseController()
    : m_landscapeBackgroundImageName("base_background_landscape.jpg")
    , m_portraitBackgroundImageName("base_background_portrait.jpg")
{
    UI::Size screen = UI::Screen::sizeFor(UI::Application::shared().statusBarOrientation());
    m_contentView = std::make_shared<UI::View>(UI::Rect { 0, 0, screen.width, screen.height });
    m_contentView->setAutoresizingMask(UI::View::FlexibleSize);
    m_backgroundImageView = std::make_shared<UI::ImageView>(m_contentView->bounds());
    m_backgroundImageView->setAutoresizingMask(UI::View::FlexibleSize);
    m_backgroundImageView->setBackgroundColor(UI::Color::clear());
    m_backgroundImageView->setContentMode(UI::View::ContentMode::Bottom);
    m_contentView->addSubview(m_backgroundImageView);
}

template<typename Method>
std::function<void(UI::Control&)> BaseController::action(Method method)
{
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    return [weak, method](UI::Control&) {
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<BaseController*>(self.get()))
            (controller->*method)();
    };
}

void BaseController::loadView()
{
    setView(m_contentView);
}

void BaseController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    m_landscapeBackgroundImage = UI::Image::imageNamed(landscapeBackgroundImageName());
    m_portraitBackgroundImage = UI::Image::imageNamed(portraitBackgroundImageName());
    m_backgroundImageView->setImage(m_portraitBackgroundImage);
}

void BaseController::viewWillAppear(bool animated)
{
    UI::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
    layoutFor(UI::Application::shared().statusBarOrientation());
}

void BaseController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    UI::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    layoutFor(orientation);
}

void BaseController::layoutFor(UI::InterfaceOrientation orientation)
{
    if (UI::isPortrait(orientation))
        layoutPortrait();
    else
        layoutLandscape();
}

float BaseController::widthForNavigationButtonText(std::string const& text) const
{
    return HXNavigationButtons::textWidth(text, TitleLimit);
}

void BaseController::reloadRightNavigationButtons()
{
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(HXNavigationButtons::rowContainer(m_rightNavigationButtons)));
}

void BaseController::reloadLeftNavigationButtons()
{
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(HXNavigationButtons::rowContainer(m_leftNavigationButtons)));
}

void BaseController::addBackNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = backBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&BaseController::backNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

// Bar items hold their action; a weak reference keeps a bar that outlives the screen harmless.
static UI::BarButtonItem::Action barAction(std::weak_ptr<UI::ViewController> weak, void (BaseController::*method)())
{
    return [weak, method](UI::BarButtonItem&) {
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<BaseController*>(self.get()))
            (controller->*method)();
    };
}

void BaseController::addStandardBackNavigationButtonWithText(std::string const& title)
{
    navigationItem().setBackBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &BaseController::backNavigationButtonTapped)));
}

void BaseController::addLeftStandardNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton.reset();
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &BaseController::leftNavigationButtonTapped)));
}

void BaseController::addRightStandardNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton.reset();
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &BaseController::rightNavigationButtonTapped)));
}

void BaseController::addLeftNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = normalBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&BaseController::leftNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

void BaseController::addRightNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton = normalBarButtonItemWithText(title);
    m_rightNavigationButton->addTarget(UI::Control::TouchUpInside, action(&BaseController::rightNavigationButtonTapped));
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(m_rightNavigationButton));
}

static bool contains(std::vector<std::shared_ptr<UI::Button>> const& row, std::shared_ptr<UI::Button> const& button)
{
    return std::find(row.begin(), row.end(), button) != row.end();
}

void BaseController::addRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (!button || contains(m_rightNavigationButtons, button))
        return;
    m_rightNavigationButtons.push_back(button);
    reloadRightNavigationButtons();
}

void BaseController::removeRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    auto it = std::find(m_rightNavigationButtons.begin(), m_rightNavigationButtons.end(), button);
    if (it == m_rightNavigationButtons.end())
        return;
    (*it)->removeFromSuperview();
    m_rightNavigationButtons.erase(it);
    reloadRightNavigationButtons();
}

void BaseController::addLeftNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (!button || contains(m_leftNavigationButtons, button))
        return;
    m_leftNavigationButtons.push_back(button);
    reloadLeftNavigationButtons();
}

void BaseController::removeLeftNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    auto it = std::find(m_leftNavigationButtons.begin(), m_leftNavigationButtons.end(), button);
    if (it == m_leftNavigationButtons.end())
        return;
    (*it)->removeFromSuperview();
    m_leftNavigationButtons.erase(it);
    reloadLeftNavigationButtons();
}

std::shared_ptr<UI::Button> BaseController::backBarButtonItemWithText(std::string const& title) const
{
    auto normal = UI::Image::imageNamed("base_back_navigation_button_normal.png");
    auto highlighted = UI::Image::imageNamed("base_back_navigation_button_highlighted.png");
    if (normal)
        normal = normal->stretchableImage(14, 0);
    if (highlighted)
        highlighted = highlighted->stretchableImage(14, 0);
    double width = std::trunc(widthForNavigationButtonText(title)) + 18;
    return HXNavigationButtons::makeButton(title, normal, highlighted, { 0, 12, 0, 6 }, true, width);
}

std::shared_ptr<UI::Button> BaseController::normalBarButtonItemWithText(std::string const& title) const
{
    auto normal = UI::Image::imageNamed("base_navigation_button_normal.png");
    auto highlighted = UI::Image::imageNamed("base_navigation_button_highlighted.png");
    if (normal)
        normal = normal->stretchableImage(6, 0);
    if (highlighted)
        highlighted = highlighted->stretchableImage(6, 0);
    double width = std::trunc(widthForNavigationButtonText(title)) + 12;
    return HXNavigationButtons::makeButton(title, normal, highlighted, { 0, 6, 0, 6 }, false, width);
}

void BaseController::backNavigationButtonTapped()
{
    TapSoundPlayer::playInstalledTap();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void BaseController::leftNavigationButtonTapped()
{
    TapSoundPlayer::playInstalledTap();
}

void BaseController::rightNavigationButtonTapped()
{
    TapSoundPlayer::playInstalledTap();
}

void BaseController::layoutPortrait()
{
    m_backgroundImageView->setImage(m_portraitBackgroundImage);
}

void BaseController::layoutLandscape()
{
    m_backgroundImageView->setImage(m_landscapeBackgroundImage);
}
