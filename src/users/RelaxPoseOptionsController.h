#pragma once

#include "SwitchableCellDelegate.h"

#include <RelaxTrack.h>
#include <controls/HXEditableValueTableViewCell.h>
#include <download/DownloadTaskDelegate.h>
#include <loading/LoadingView.h>
#include <loading/LoadingViewDelegate.h>
#include <screens/HXViewController.h>
#include <ui/AlertView.h>
#include <ui/TableView.h>

#include <optional>
#include <string>
#include <vector>

class MainController;

// The relax pose at the end of a practice: on or off, its length in minutes, and its music, chosen
// from the relax tracks; a track not yet on the device is fetched first, and a chosen track plays
// once as a preview.
class RelaxPoseOptionsController : public HXViewController, public UI::TableViewDataSource, public UI::TableViewDelegate,
                                   public SwitchableCellDelegate, public HXEditableValueTableViewCellDelegate,
                                   public DownloadTaskDelegate, public LoadingViewDelegate, public UI::AlertViewDelegate {
public:
    ~RelaxPoseOptionsController() override;
    std::string className() const override { return "RelaxPoseOptionsController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::string portraitBackgroundImageName() const override { return "base_popover_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "base_popover_background.jpg"; }

    int numberOfSectionsInTableView(UI::TableView&) override { return 2; }
    int numberOfRowsInSection(UI::TableView&, int section) override { return section == 0 ? 2 : int(m_list.size()) + 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    // The first group keeps the grouped table's own gap above it, as the group of tracks has its
    // header: without one its top edge and corners lay under the popover's bar.
    double heightForHeaderInSection(UI::TableView& table, int section) override { return section == 0 ? table.sectionHeaderHeight() : 30; }
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView& table, int section) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;

    void reload();
    void selectIndex(int index);
    void showLoading();
    void hideLoading();
    void cancelLoading();
    void showErrorAlert(std::optional<Net::Error> const& error);
    void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath);

    void downloadTaskFinished(std::shared_ptr<DownloadTask> const&) override;
    void downloadTask(std::shared_ptr<DownloadTask> const&, std::optional<Net::Error> const& error) override;
    void downloadTask(std::shared_ptr<DownloadTask> const&, float progress) override;
    void didTouchCancelButtonInLoadingView(LoadingView&) override;
    void didDismissWithButtonIndex(UI::AlertView&, int) override;
    void valueChangedForCell(SwitchableCell& cell) override;
    void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;

    std::vector<RelaxTrack> const& list() const { return m_list; }
    int selectedIndex() const { return m_selectedIndex; }
    int downloadingIndex() const { return m_downloadingIndex; }
    MainController* mainController() const { return m_mainController; }
    void setMainController(MainController* controller) { m_mainController = controller; }
    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }
    std::shared_ptr<LoadingView> const& loadingView() const { return m_loadingView; }

private:
    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<LoadingView> m_loadingView;
    std::vector<RelaxTrack> m_list;
    int m_selectedIndex { 0 };
    int m_downloadingIndex { 0 };
    // The field takes the focus again with a refused text, once its alert is answered.
    void correctRefusedDuration();
    HXEditableValueTableViewCell* durationCell() const;

    // A typed duration that was refused: it goes back into the field once for correction, until it
    // is corrected, left as it was, or a track sets the duration. While the field is not being
    // edited it shows what is stored.
    std::optional<std::string> m_refusedDuration;
    MainController* m_mainController { nullptr };
};
