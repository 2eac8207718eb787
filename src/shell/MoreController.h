/*
 * Declares the More menu and its tablet variant. The base class is data source and delegate of its
 * own table, delegate of its cells and of the logout alert, so taps, accessory buttons and answers
 * all return to one object. Taps pass through rowIndexForRow to showControllerForRowIndex, which
 * picks a show method. The tablet class overrides three of those methods and reports to a
 * MoreControllerDelegate, which has to be set before the rows are used.
 */
#pragma once

#include "MoreControllerDelegate.h"

#include <controls/HelpTitleCell.h>
#include <screens/BaseController.h>

#include <foundation/NotificationCenter.h>

#include <ui/AlertView.h>
#include <ui/TableView.h>

class MoreTableViewCell;

// The list of secondary functions shown in a popover above the main menu's More button, with the
// logout button.
class MoreController : public BaseController, public UI::TableViewDataSource, public UI::TableViewDelegate, public UI::AlertViewDelegate,
                       public HelpTitleCellDelegate {
public:
    MoreController();
    std::string className() const override { return "MoreController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Reloads the whole table instead of touching one badge, so it works whether or not the
    // notifications row is present.
    void updateNotificationCountView() { reload(); }
    void rightNavigationButtonTapped() override;
    void reload();

    void showProfile();
    virtual void showProgramRequest() { }
    void showLiveSupport();
    void showBeGuru();
    void showCredits();
    void showHelp();
    // Pushes the screen inside the popover's navigation; the tablet override leaves the popover's
    // stack alone.
    virtual void showAds();
    void showMagazine();
    void showNotifications();
    virtual void showGetBonus();
    // Callers have to translate a table row with rowIndexForRow first. With notifications off,
    // passing row 7 untranslated would hit the notifications case and do nothing instead of
    // opening the bonus.
    void showControllerForRowIndex(int rowIndex);
    bool getBonusEnabled() const { return true; }
    // Read by the row count, the row mapping and the switch. Returning true here would give nine
    // rows instead of eight and put notifications just before the bonus.
    bool notificationsEnabled() const { return false; }
    int rowIndexForRow(int row) const;

    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    void accessoryButtonTappedForCell(HelpTitleCell& cell) override;
    void clickedButtonAtIndex(UI::AlertView& alert, int buttonIndex) override;
    // Not an override: the registration screen gets a MoreController pointer from showLiveSupport,
    // so its caller depends on this exact name and signature.
    void zendeskRegisterViewControllerDidRegisterWithEmail(UI::ViewController* registration, std::string const& email);

    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }

private:
    void pushSized(std::shared_ptr<UI::ViewController> controller, bool keepPopoverSize);

    // Null until loadView has run, hence the checks in reload, viewDidDisappear and the cell
    // accessory handler.
    std::shared_ptr<UI::TableView> m_tableView;
    Foundation::ObserverToken m_counterObserver;
};

// The tablet's More menu: the rows that lead to full screens of the main menu go to the delegate.
class MoreController_iPad : public MoreController {
public:
    std::string className() const override { return "MoreController_iPad"; }
    MoreControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MoreControllerDelegate* delegate) { m_delegate = delegate; }

    void showProgramRequest() override;
    void showAds() override;
    void showGetBonus() override;

private:
    // Not owned. The delegate has to outlive this menu or be reset to null, which the three
    // overrides accept.
    MoreControllerDelegate* m_delegate { nullptr };
};
