#pragma once

#include "HXModalControllerDelegate.h"
#include "HXParentContainer.h"

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>
#include <vector>

class HXNavigationController;
class HXTabBarController;
class HXTabBarItem;

// The toolkit's base screen: a content view at the back of the screen's view with a background
// image per orientation (names from hooks), layout hooks before appearing and rotating,
// navigation-bar buttons whose images come from hooks, a dim overlay with a spinner, a message
// screen presented once nothing else is, and modal presentation through the toolkit tab-bar
// controller that holds the screen. Its actions play no sound.
class HXViewController : public UI::ViewController {
public:
    HXViewController();
    ~HXViewController() override;
    std::string className() const override { return "HXViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    // The screen presented modally from this one, else the one its tab-bar controller presents.
    UI::ViewController* modalViewController() const;
    void presentModalViewController(std::shared_ptr<UI::ViewController> controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);

    // Width of a button title: one line of bold 12-point text, at most 120 points.
    virtual float widthForNavigationButtonText(std::string const& text) const;
    void reloadRightNavigationButtons();
    void reloadLeftNavigationButtons();

    void setMessageController(std::shared_ptr<UI::ViewController> controller);
    std::shared_ptr<UI::ViewController> const& messageController() const { return m_messageController; }
    void showMessageControllerIfPossible();

    void showDimView();
    void hideDimView();
    UI::View* dimView() const { return m_dimView.lock().get(); }

    void updateBackgroundImageView();
    virtual void layoutPortrait();
    virtual void layoutLandscape();

    // Hooks: the base names no image.
    virtual std::string landscapeBackgroundImageName() const { return {}; }
    virtual std::string portraitBackgroundImageName() const { return {}; }
    virtual UI::ImageRef navigationButtonImageForState(unsigned /*state*/) const { return nullptr; }
    virtual UI::ImageRef backNavigationButtonImageForState(unsigned /*state*/) const { return nullptr; }
    virtual float backButtonTextLeftOffset() const { return 12; }
    virtual float textHorizontalOffset() const { return 6; }

    void addBackNavigationButtonWithText(std::string const& title);
    void addStandardBackNavigationButtonWithText(std::string const& title);
    void addLeftStandardNavigationButtonWithText(std::string const& title);
    void addRightStandardNavigationButtonWithText(std::string const& title);
    void addLeftNavigationButtonWithText(std::string const& title);
    void addRightNavigationButtonWithText(std::string const& title);
    void addRightNavigationButton(std::shared_ptr<UI::Button> const& button);
    void removeRightNavigationButton(std::shared_ptr<UI::Button> const& button);
    void addLeftNavigationButton(std::shared_ptr<UI::Button> const& button);
    void removeLeftNavigationButton(std::shared_ptr<UI::Button> const& button);

    std::shared_ptr<UI::Button> backBarButtonItemWithText(std::string const& title) const;
    std::shared_ptr<UI::Button> normalBarButtonItemWithText(std::string const& title, UI::ImageRef const& normalImage, UI::ImageRef const& highlightedImage) const;
    std::shared_ptr<UI::Button> normalBarButtonItemWithText(std::string const& title) const;

    // Actions: back pops; left and right do nothing.
    virtual void backNavigationButtonTapped();
    virtual void leftNavigationButtonTapped() { }
    virtual void rightNavigationButtonTapped() { }

    UI::ImageRef const& landscapeBackgroundImage() const { return m_landscapeBackgroundImage; }
    void setLandscapeBackgroundImage(UI::ImageRef image) { m_landscapeBackgroundImage = std::move(image); }
    UI::ImageRef const& portraitBackgroundImage() const { return m_portraitBackgroundImage; }
    void setPortraitBackgroundImage(UI::ImageRef image) { m_portraitBackgroundImage = std::move(image); }
    std::shared_ptr<UI::View> const& contentView() const { return m_contentView; }
    std::shared_ptr<UI::ImageView> const& backgroundImageView() const { return m_backgroundImageView; }
    std::shared_ptr<UI::Button> const& leftNavigationButton() const { return m_leftNavigationButton; }
    std::shared_ptr<UI::Button> const& rightNavigationButton() const { return m_rightNavigationButton; }
    std::vector<std::shared_ptr<UI::Button>> const& leftNavigationButtons() const { return m_leftNavigationButtons; }
    std::vector<std::shared_ptr<UI::Button>> const& rightNavigationButtons() const { return m_rightNavigationButtons; }

    // The toolkit container that holds this screen, if any.
    HXParentContainer* hxParentViewController() const { return m_hxParentViewController; }
    void setHxParentViewController(HXParentContainer* parent) { m_hxParentViewController = parent; }
    std::shared_ptr<HXTabBarItem> const& hxTabBarItem() const { return m_hxTabBarItem; }
    void setHxTabBarItem(std::shared_ptr<HXTabBarItem> item);
    HXNavigationController* hxNavigationController();
    HXTabBarController* hxTabBarController();

private:
    void layoutFor(UI::InterfaceOrientation orientation);
    template<typename Method>
    std::function<void(UI::Control&)> action(Method method);

    std::shared_ptr<UI::View> m_contentView;
    UI::ImageRef m_landscapeBackgroundImage;
    UI::ImageRef m_portraitBackgroundImage;
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::Button> m_leftNavigationButton;
    std::shared_ptr<UI::Button> m_rightNavigationButton;
    std::vector<std::shared_ptr<UI::Button>> m_rightNavigationButtons;
    std::vector<std::shared_ptr<UI::Button>> m_leftNavigationButtons;
    HXParentContainer* m_hxParentViewController { nullptr };
    std::shared_ptr<HXTabBarItem> m_hxTabBarItem;
    std::weak_ptr<UI::View> m_dimView;
    std::shared_ptr<UI::ViewController> m_messageController;
};
