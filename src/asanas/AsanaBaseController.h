/*
 * Declares a controller that serves as delegate for its own table, level selector, cells,
 * own-asana form, mail composer and alerts, so their callbacks all land in one object. The shared
 * state is the current level plus an optional index path. A path is read within the current level,
 * so the two have to change together. The loading overrides and the form's callbacks are the
 * points where the underlying asanas may have changed and a stored path may no longer fit.
 */
#pragma once

#include "AsanaCell.h"
#include "OwnAsanaViewController_iPadDelegate.h"
#include "SectionHeaderView.h"

#include <controls/HXSegmentedView.h>
#include <controls/HXTableView.h>
#include <foundation/NotificationCenter.h>
#include <loading/AsanaLoadingController.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/MailComposeViewController.h>
#include <ui/NavigationController.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Forward declarations are enough because both types appear here only behind shared and weak
// pointers. Code that dereferences one needs the full header.
class Asana;
class OwnAsanaViewController_iPad;

// The asana base: every catalogue asana and every own asana of the user, level by level and
// grouped by position type, the selected one in the information view, and the user's own asanas
// added, edited, mailed and deleted from here. The selection follows the asana (by identifier)
// through every refresh; only when the asana is gone does it fall back to the same place.
class AsanaBaseController : public AsanaLoadingController,
                            public HXTableViewDelegate,
                            public HXSegmentedViewDelegate,
                            public AsanaCellDelegate,
                            public OwnAsanaViewController_iPadDelegate,
                            public UI::MailComposeViewControllerDelegate,
                            public UI::AlertViewDelegate {
public:
    static constexpr int LevelCount = 5;
    // Passed as the int tag of showAlert. All alerts report to the same didDismissWithButtonIndex,
    // so the values must stay distinct; 3 is not taken.
    enum AlertTag : int { NoMailAccountTag = 0, LoadingErrorTag = 1, LoadingCanceledTag = 2, DeleteTag = 4 };

    AsanaBaseController();
    ~AsanaBaseController() override;
    std::string className() const override { return "AsanaBaseController"; }

    void loadView() override;
    void viewWillDisappear(bool animated) override;
    // Accepts every orientation, so both layout methods below have to produce a complete
    // arrangement.
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void layoutPortrait() override;
    void layoutLandscape() override;

    int currentLevel() const { return m_currentLevel; }
    // Returns a reference to the member, so a caller that needs the old path across a selection
    // change must copy it first.
    std::optional<UI::IndexPath> const& selectedCellIndexPath() const { return m_selectedCellIndexPath; }
    // The asana at a place of the current level; null for a place that does not exist.
    std::shared_ptr<Asana> asanaAt(UI::IndexPath indexPath) const;
    std::shared_ptr<Asana> selectedAsana() const;
    void updateControlsWithCurrentLevel();
    void updateInfoWithAsana(std::shared_ptr<Asana> const& asana);

    // HXTableViewDelegate
    int numberOfSectionInTableView(HXTableView&) override;
    int numberOfRowsForSection(HXTableView&, int section) override;
    std::shared_ptr<UI::View> headerViewForSection(HXTableView&, int section) override;
    std::shared_ptr<TableViewCell> cellViewForIndexPath(HXTableView& table, UI::IndexPath indexPath) override;

    // HXSegmentedViewDelegate: the five levels.
    std::string titleForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef normalImageForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef selectedImageForItemAtIndex(HXSegmentedView&, int index) override;
    std::optional<double> widthForItemAtIndex(HXSegmentedView&, int index) override;
    void didSelectItemAtIndex(HXSegmentedView&, int index) override;

    // Runs at the end of every touch on a cell whose delegate this is, even one already selected.
    // The cell has set its own mark by then but clears no other cell's, so the previous mark has
    // to be removed on this side.
    void didTouchAsanaCell(AsanaCell& cell) override;

    // Own asanas.
    void ownAsanaButtontapped();
    void rightNavigationButtonTapped() override;
    void shareButtonTouched();
    void showMailController();
    void deleteButtonTapped();
    void deleteOwnAsana();
    void didDismissOwnAsanaViewController() override;
    void ownAsanaAddedOrUpdatedOrDeleted() override;
    void mailComposeControllerDidFinish(UI::MailComposeViewController& composer, UI::MailComposeResult result,
        std::optional<std::string> const& error) override;
    void asanaVoiceDidFinishPlaying();

    // The loading base.
    void loadingStarted() override;
    void loadingFinished() override;
    void loadingError(std::optional<Net::Error> const& error) override;
    void loadingCanceled() override;
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;

    // The reference accessors dereference their pointers unchecked, and those start out null, so
    // the views must exist before any of them is called.
    UI::View& masterView() const { return *m_masterView; }
    UI::View& detailView() const { return *m_detailView; }
    HXSegmentedView& segmentedView() const { return *m_segmentedView; }
    HXTableView& tableView() const { return *m_tableView; }
    UI::Button& ownAsanaAddButton() const { return *m_ownAsanaAddButton; }
    std::vector<std::shared_ptr<SectionHeaderView>> const& tableViewHeaders() const { return m_tableViewHeaders; }
    // Null once nothing else owns the form, or if none was presented.
    std::shared_ptr<OwnAsanaViewController_iPad> ownAsanaForm() const { return m_ownAsanaForm.lock(); }
    std::shared_ptr<UI::MailComposeViewController> const& mailComposer() const { return m_mailComposer; }

private:
    void growHeaderPool();
    void presentOwnAsanaForm(bool editMode, std::shared_ptr<Asana> const& asana);
    void showAlert(std::string const& title, std::string const& message, int tag, bool withButtons = false);
    // Takes the path by value, so passing m_selectedCellIndexPath itself stays valid while that
    // member is overwritten. An empty optional is accepted too.
    void select(std::optional<UI::IndexPath> indexPath);

    int m_currentLevel { 1 };
    // Empty when nothing is selected. The same path names a different asana on another level.
    std::optional<UI::IndexPath> m_selectedCellIndexPath;
    std::shared_ptr<UI::View> m_masterView;
    std::shared_ptr<HXSegmentedView> m_segmentedView;
    std::shared_ptr<HXTableView> m_tableView;
    std::vector<std::shared_ptr<SectionHeaderView>> m_tableViewHeaders;
    std::shared_ptr<UI::Button> m_ownAsanaAddButton;
    std::shared_ptr<UI::View> m_detailView;
    // Weak, so this controller does not keep the form alive; the composer below is held strongly
    // instead.
    std::weak_ptr<OwnAsanaViewController_iPad> m_ownAsanaForm;
    std::shared_ptr<UI::MailComposeViewController> m_mailComposer;
    std::vector<std::shared_ptr<UI::AlertView>> m_alerts;
    Foundation::ObserverToken m_voiceObserver;
};
