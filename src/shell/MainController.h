/*
 * Declares the home screen's controller, which ties its entry buttons, one popover slot and two
 * badges to the handlers that serve them. Button taps arrive at the tapped and touched handlers,
 * while the More menu reports back through the MoreControllerDelegate overrides. Two notification
 * names feed the badges: one for changed magazine articles, one for the cross-promotion counter.
 * The active popover and the menu popover are one shared field, so opening one replaces the other,
 * and its anchor is kept beside it.
 */
#pragma once

#include "MoreControllerDelegate.h"

#include <controls/HXBadgeView.h>
#include <screens/BaseController.h>

#include <foundation/NotificationCenter.h>

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/PopoverController.h>

// The home screen: the program library and the asana base as large entries, the calendar, the
// options and the More menu in popovers, the magazine area with its unread-article badge, and the
// badge of pending cross-promotion notifications.
class MainController : public BaseController, public MoreControllerDelegate {
public:
    MainController();
    ~MainController() override;
    std::string className() const override { return "MainController"; }

    // Reads the same field as menuPopoverController. The two names let a caller treat the popover
    // as the active one or the menu one, but a value set under either name replaces what was
    // there.
    std::shared_ptr<UI::PopoverController> const& activePopoverController() const { return m_menuPopoverController; }
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> popover) { setMenuPopoverController(std::move(popover)); }
    std::shared_ptr<UI::PopoverController> const& menuPopoverController() const { return m_menuPopoverController; }
    // Replacing the popover also forgets its anchor. Code that opens a popover from a button
    // therefore has to store m_menuPopoverAnchor after this call, because an anchor stored before
    // it would be wiped. Passing null clears both.
    void setMenuPopoverController(std::shared_ptr<UI::PopoverController> popover)
    {
        m_menuPopoverController = std::move(popover);
        m_menuPopoverAnchor.reset();
    }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Both orientations are accepted, so layoutPortrait and layoutLandscape have to stay in step
    // when an element is added.
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UI::InterfaceOrientation from) override;
    void layoutPortrait() override;
    void layoutLandscape() override;
    void layoutTextControls();

    static std::shared_ptr<UI::Button> buttonWithNormalImageName(std::string const& normal, std::string const& highlighted);
    void showDemoView();
    void updateBadgeValue();
    void showMagazineController();
    void myProgramsButtonTapped();
    void poseBaseButtonTapped();
    void calendarButtonTapped();
    void optionsButtonTapped();
    void moreButtonTapped();
    void adsBackButtonTouched();
    void magazineButtonTouched() { showMagazineController(); }
    // The spelling has to match MoreControllerDelegate exactly. With override, a rename on one
    // side alone stops the build instead of silently cutting the connection.
    void personalTrainigTapped() override;
    void adsTapped() override;
    void getBonusTapped() override;
    void showProgramForm();
    void shouldDismissCalendarPopover();
    void shouldDismissFacebookController();
    void willDismissModalController(UI::ViewController* controller);
    void articlesUpdated() { updateBadgeValue(); }
    void updateNotificationCountView();
    void showGetBonus();

    // The elements, for tests and the demo.
    std::shared_ptr<UI::Button> const& myProgramsButton() const { return m_myProgramsButton; }
    std::shared_ptr<UI::Button> const& asanaBaseButton() const { return m_asanaBaseButton; }
    std::shared_ptr<UI::Button> const& calendarButton() const { return m_calendarButton; }
    std::shared_ptr<UI::Button> const& optionsButton() const { return m_optionsButton; }
    std::shared_ptr<UI::Button> const& moreButton() const { return m_moreButton; }
    std::shared_ptr<UI::Button> const& magazineButton() const { return m_magazineButton; }
    std::shared_ptr<HXBadgeView> const& magazineBadgeView() const { return m_magazineBadgeView; }
    std::shared_ptr<UI::Button> const& badgeImageButton() const { return m_badgeImageButton; }

    // Tags of the entries: program library, asana base, calendar, options, More, then the magazine.
    static constexpr int MyProgramsButtonTag = 301;
    // Six consecutive tags in the order above: counting from 301, the calendar is 303, More is 305
    // and the magazine 306. A new entry in between shifts this value.
    static constexpr int MagazineButtonTag = 306;

    // Notification names of the magazine manager and of the cross-promotion client.
    static constexpr char const* MagazineArticlesNotification = "HXMZManagerDidUpdateArticlesNotification";
    // MoreController observes this same constant to refresh its rows, so a change to the text
    // affects both screens.
    static constexpr char const* PromotionCounterNotification = "HXNotificationsCounterDidChangeNotification";

private:
    void dismissMenuPopover(bool animated);
    void presentPopover(std::shared_ptr<UI::ViewController> content, std::shared_ptr<UI::Button> const& from);
    void tapped(char const* event);
    // The definition of this template has to be visible wherever it is called with a new method
    // type, or the link fails for lack of an instantiation.
    template<typename Method>
    void connect(std::shared_ptr<UI::Button> const& button, Method method);

    std::shared_ptr<HXBadgeView> m_magazineBadgeView;
    std::shared_ptr<UI::Button> m_magazineButton;
    std::shared_ptr<UI::Button> m_myProgramsButton;
    std::shared_ptr<UI::Button> m_asanaBaseButton;
    std::shared_ptr<UI::Button> m_calendarButton;
    std::shared_ptr<UI::Button> m_optionsButton;
    std::shared_ptr<UI::Button> m_moreButton;
    std::shared_ptr<UI::Label> m_calendarLabel;
    std::shared_ptr<UI::Label> m_optionsLabel;
    std::shared_ptr<UI::Label> m_moreLabel;
    std::shared_ptr<UI::ImageView> m_myProgramsTitleImageView;
    std::shared_ptr<UI::ImageView> m_asanaTitleImageView;
    // Owning pointer for whichever popover is current. Assign it through setMenuPopoverController
    // so that the anchor below does not outlive the popover it belonged to.
    std::shared_ptr<UI::PopoverController> m_menuPopoverController;
    // The entry the menu popover was opened from; a popover handed in by a post form has none.
    std::weak_ptr<UI::Button> m_menuPopoverAnchor;
    bool m_isFirstAppear { true };
    std::shared_ptr<UI::Button> m_badgeImageButton;
    Foundation::ObserverToken m_articlesObserver;
    Foundation::ObserverToken m_counterObserver;
};
