/*
 * Runs what the base screens share: their views, a background for each orientation and the
 * navigation-bar buttons. A derived class calls makeContentView and then makeBackgroundImageView;
 * viewDidLoad picks the first picture, and later appearances and rotations go through layoutFor to
 * the virtual layout hooks, which swap it. A titled button is measured, built, bound weakly to
 * this screen and put in a bar item, while row buttons are collected in a vector and their bar
 * item is rebuilt on each change. Taps end in the virtual tapped methods, so overrides decide what
 * happens.
 */
#include "HXScreenBase.h"

#include "HXNavigationButtons.h"

#include <ui/Application.h>
#include <ui/BarButtonItem.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

#include <algorithm>
#include <cmath>

// In points: a title that measures 150 gets 120, and the rest is clipped. BaseController overrides
// the measure with its own limit.
static constexpr float TitleLimit = 120;

HXScreenBase::HXScreenBase()
    : HXScreenBase(Manner {})
{
}

HXScreenBase::HXScreenBase(Manner manner)
    : m_manner(manner)
{
}

// Binds a tap to a method of this screen. The screen owns its buttons, so a strong reference in
// the closure would form a cycle and neither would be freed. Calling through the method pointer
// still reaches a subclass's override.
template<typename Method>
std::function<void(UI::Control&)> HXScreenBase::action(Method method)
{
    // Empty while a constructor runs, so a button added there would never act; buttons belong in
    // loadView or later.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    return [weak, method](UI::Control&) {
        // The lock also keeps the screen alive until the method returns, even when a back action
        // pops it off the stack.
        auto self = weak.lock();
        // If the screen is gone, the cast of null gives null and the tap is ignored.
        if (auto* controller = dynamic_cast<HXScreenBase*>(self.get()))
            (controller->*method)();
    };
}

// Bar items hold their action; a weak reference keeps a bar that outlives the screen harmless.
static UI::BarButtonItem::Action barAction(std::weak_ptr<UI::ViewController> weak, void (HXScreenBase::*method)())
{
    return [weak, method](UI::BarButtonItem&) {
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<HXScreenBase*>(self.get()))
            (controller->*method)();
    };
}

void HXScreenBase::makeContentView()
{
    UI::Size screen = UI::Screen::sizeFor(UI::Application::shared().statusBarOrientation());
    m_contentView = std::make_shared<UI::View>(UI::Rect { 0, 0, screen.width, screen.height });
    m_contentView->setAutoresizingMask(UI::View::FlexibleSize);
}

void HXScreenBase::makeBackgroundImageView()
{
    // The content view must already exist. Index 0 puts the background beneath subviews that were
    // added earlier.
    m_backgroundImageView = std::make_shared<UI::ImageView>(m_contentView->bounds());
    m_backgroundImageView->setAutoresizingMask(UI::View::FlexibleSize);
    m_backgroundImageView->setBackgroundColor(UI::Color::clear());
    // The picture keeps its own size and sits on the bottom edge, so any difference in height
    // shows at the top.
    m_backgroundImageView->setContentMode(UI::View::ContentMode::Bottom);
    m_contentView->insertSubview(m_backgroundImageView, 0);
}

void HXScreenBase::loadBackgroundImages()
{
    // Names may have changed: both pictures are looked up again when next needed.
    m_landscapeBackgroundImage.reset();
    // Pictures given through the setters go too, so a subclass sets its own after viewDidLoad.
    m_portraitBackgroundImage.reset();
    m_landscapeBackgroundLoaded = false;
    m_portraitBackgroundLoaded = false;
}

UI::ImageRef const& HXScreenBase::landscapeBackgroundImage() const
{
    // The flag, not the image, records the lookup: a name without a picture gives null and is not
    // looked up again until loadBackgroundImages clears the flag.
    if (!m_landscapeBackgroundLoaded) {
        m_landscapeBackgroundImage = UI::Image::imageNamed(landscapeBackgroundImageName());
        m_landscapeBackgroundLoaded = true;
    }
    return m_landscapeBackgroundImage;
}

void HXScreenBase::setLandscapeBackgroundImage(UI::ImageRef image)
{
    m_landscapeBackgroundImage = std::move(image);
    // Makes the getter keep this picture, even a null one, instead of looking up the name. The
    // image view changes only at the next layout.
    m_landscapeBackgroundLoaded = true;
}

UI::ImageRef const& HXScreenBase::portraitBackgroundImage() const
{
    if (!m_portraitBackgroundLoaded) {
        m_portraitBackgroundImage = UI::Image::imageNamed(portraitBackgroundImageName());
        m_portraitBackgroundLoaded = true;
    }
    return m_portraitBackgroundImage;
}

void HXScreenBase::setPortraitBackgroundImage(UI::ImageRef image)
{
    m_portraitBackgroundImage = std::move(image);
    m_portraitBackgroundLoaded = true;
}

void HXScreenBase::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    loadBackgroundImages();
    // A screen that made no background view skips the lookup, so nothing is decoded for it here.
    if (m_backgroundImageView) {
        bool portrait = UI::isPortrait(UI::Application::shared().statusBarOrientation());
        m_backgroundImageView->setImage(portrait ? portraitBackgroundImage() : landscapeBackgroundImage());
    }
}

void HXScreenBase::viewWillAppear(bool animated)
{
    UI::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, m_manner.animatesNavigationBar);
    // Repeated on each appearance, because the orientation may have changed while the screen was
    // not showing.
    layoutFor(UI::Application::shared().statusBarOrientation());
}

void HXScreenBase::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    UI::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Unless the manner asks for a loaded view, the hooks also run before the view exists, and
    // overrides must cope with that. The orientation passed on is the coming one.
    if (!m_manner.laysOutOnlyWhenLoaded || isViewLoaded())
        layoutFor(orientation);
}

void HXScreenBase::layoutFor(UI::InterfaceOrientation orientation)
{
    if (UI::isPortrait(orientation))
        layoutPortrait();
    else
        layoutLandscape();
}

void HXScreenBase::layoutPortrait()
{
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(portraitBackgroundImage());
}

void HXScreenBase::layoutLandscape()
{
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(landscapeBackgroundImage());
}

float HXScreenBase::widthForNavigationButtonText(std::string const& text) const
{
    return HXNavigationButtons::textWidth(text, TitleLimit);
}

void HXScreenBase::reloadRightNavigationButtons()
{
    // The row replaces whatever right item was there, a custom button included. An empty row still
    // leaves an item, with a view of 0 by 0.
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(HXNavigationButtons::rowContainer(m_rightNavigationButtons)));
}

void HXScreenBase::reloadLeftNavigationButtons()
{
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(HXNavigationButtons::rowContainer(m_leftNavigationButtons)));
}

// Only the screen's own references go; items already set on the navigation item stay there.
void HXScreenBase::clearNavigationButtons()
{
    m_leftNavigationButton.reset();
    m_rightNavigationButton.reset();
    m_leftNavigationButtons.clear();
    m_rightNavigationButtons.clear();
}

void HXScreenBase::dropLeftNavigationButton()
{
    // A standard left item resets this pointer when it is added, so such an item is left in the
    // bar.
    if (!m_leftNavigationButton)
        return;
    m_leftNavigationButton.reset();
    navigationItem().setLeftBarButtonItem(nullptr);
}

void HXScreenBase::addBackNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = backBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXScreenBase::backNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

void HXScreenBase::addStandardBackNavigationButtonWithText(std::string const& title)
{
    // Sets the back item and leaves the left item alone, which is why HXBaseViewController drops
    // its custom left button first.
    navigationItem().setBackBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXScreenBase::backNavigationButtonTapped)));
}

void HXScreenBase::addLeftStandardNavigationButtonWithText(std::string const& title)
{
    // The standard item takes the custom button's place, so leftNavigationButton() must no longer
    // return the old one.
    m_leftNavigationButton.reset();
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXScreenBase::leftNavigationButtonTapped)));
}

void HXScreenBase::addRightStandardNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton.reset();
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(title, UI::BarButtonItem::Style::Bordered,
        barAction(weak_from_this(), &HXScreenBase::rightNavigationButtonTapped)));
}

void HXScreenBase::addLeftNavigationButtonWithText(std::string const& title)
{
    m_leftNavigationButton = normalBarButtonItemWithText(title);
    m_leftNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXScreenBase::leftNavigationButtonTapped));
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(m_leftNavigationButton));
}

void HXScreenBase::addRightNavigationButtonWithText(std::string const& title)
{
    m_rightNavigationButton = normalBarButtonItemWithText(title);
    m_rightNavigationButton->addTarget(UI::Control::TouchUpInside, action(&HXScreenBase::rightNavigationButtonTapped));
    navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>(m_rightNavigationButton));
}

// Adds the button at the end of the row unless it is in it already; says whether it did.
static bool addToRow(std::vector<std::shared_ptr<UI::Button>>& row, std::shared_ptr<UI::Button> const& button)
{
    // A button is one view and can have only one place in the row, so a second entry is refused,
    // as is null.
    if (!button || std::find(row.begin(), row.end(), button) != row.end())
        return false;
    row.push_back(button);
    return true;
}

// Takes the button out of the row and out of the bar; says whether it was in the row.
static bool removeFromRow(std::vector<std::shared_ptr<UI::Button>>& row, std::shared_ptr<UI::Button> const& button)
{
    auto it = std::find(row.begin(), row.end(), button);
    if (it == row.end())
        return false;
    (*it)->removeFromSuperview();
    // The argument may refer to this very element when a caller passes an entry of the row itself,
    // so it must not be read after the erase.
    row.erase(it);
    return true;
}

void HXScreenBase::addRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    // The bar is rebuilt only when the row has changed.
    if (addToRow(m_rightNavigationButtons, button))
        reloadRightNavigationButtons();
}

void HXScreenBase::removeRightNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (removeFromRow(m_rightNavigationButtons, button))
        reloadRightNavigationButtons();
}

void HXScreenBase::addLeftNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (addToRow(m_leftNavigationButtons, button))
        reloadLeftNavigationButtons();
}

void HXScreenBase::removeLeftNavigationButton(std::shared_ptr<UI::Button> const& button)
{
    if (removeFromRow(m_leftNavigationButtons, button))
        reloadLeftNavigationButtons();
}

std::shared_ptr<UI::Button> HXScreenBase::backBarButtonItemWithText(std::string const& title) const
{
    float l = backButtonTextLeftOffset(), h = textHorizontalOffset();
    // With offsets 12 and 6, a title measuring 40.7 gives 12 + 6 + 40 = 58 points. makeButton
    // widens this if the normal image is wider.
    double width = std::trunc(l + h + std::trunc(widthForNavigationButtonText(title)));
    return HXNavigationButtons::makeButton(title, backNavigationButtonImageForState(UI::Control::Normal),
        backNavigationButtonImageForState(UI::Control::Highlighted), { 0, l, 0, h }, true, width);
}

std::shared_ptr<UI::Button> HXScreenBase::normalBarButtonItemWithText(std::string const& title) const
{
    float h = textHorizontalOffset();
    // The same offset on both sides: a title of 40.7 gives 2 * 6 + 40 = 52 points.
    double width = std::trunc(2 * h + std::trunc(widthForNavigationButtonText(title)));
    return HXNavigationButtons::makeButton(title, navigationButtonImageForState(UI::Control::Normal),
        navigationButtonImageForState(UI::Control::Highlighted), { 0, h, 0, h }, false, width);
}

void HXScreenBase::backNavigationButtonTapped()
{
    // Outside a navigation controller there is nothing to pop and the tap has no effect.
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
