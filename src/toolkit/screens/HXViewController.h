#pragma once

#include "HXModalControllerDelegate.h"
#include "HXParentContainer.h"
#include "HXScreenBase.h"

#include <memory>
#include <string>
#include <vector>

class HXNavigationController;
class HXTabBarController;
class HXTabBarItem;

// The toolkit's base screen: a content view put at the back of the screen's view when it loads,
// with a background image per orientation (names from hooks), navigation-bar buttons whose images
// and text offsets come from hooks, a dim overlay with a spinner, a message screen presented once
// nothing else is, and modal presentation through the toolkit tab-bar controller that holds the
// screen. Its actions play no sound.
class HXViewController : public HXScreenBase {
public:
    HXViewController();
    ~HXViewController() override;
    std::string className() const override { return "HXViewController"; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    // The screen presented modally from this one, else the one its tab-bar controller presents.
    UI::ViewController* modalViewController() const;
    void presentModalViewController(std::shared_ptr<UI::ViewController> controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);

    void setMessageController(std::shared_ptr<UI::ViewController> controller);
    std::shared_ptr<UI::ViewController> const& messageController() const { return m_messageController; }
    void showMessageControllerIfPossible();

    void showDimView();
    void hideDimView();
    UI::View* dimView() const { return m_dimView.lock().get(); }

    // Loads both backgrounds again from the name hooks and shows the one of the current orientation.
    void updateBackgroundImageView();

    // Hooks: the text offsets of the custom buttons.
    using HXScreenBase::backButtonTextLeftOffset;
    using HXScreenBase::textHorizontalOffset;

    using HXScreenBase::addLeftNavigationButton;
    using HXScreenBase::leftNavigationButtons;
    using HXScreenBase::reloadLeftNavigationButtons;
    using HXScreenBase::removeLeftNavigationButton;

    using HXScreenBase::normalBarButtonItemWithText;
    std::shared_ptr<UI::Button> normalBarButtonItemWithText(std::string const& title, UI::ImageRef const& normalImage, UI::ImageRef const& highlightedImage) const;

    // The toolkit container that holds this screen, if any.
    HXParentContainer* hxParentViewController() const { return m_hxParentViewController; }
    void setHxParentViewController(HXParentContainer* parent) { m_hxParentViewController = parent; }
    std::shared_ptr<HXTabBarItem> const& hxTabBarItem() const { return m_hxTabBarItem; }
    void setHxTabBarItem(std::shared_ptr<HXTabBarItem> item);
    HXNavigationController* hxNavigationController();
    HXTabBarController* hxTabBarController();

private:
    HXParentContainer* m_hxParentViewController { nullptr };
    std::shared_ptr<HXTabBarItem> m_hxTabBarItem;
    std::weak_ptr<UI::View> m_dimView;
    std::shared_ptr<UI::ViewController> m_messageController;
};
