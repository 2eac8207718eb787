#pragma once

#include <controls/HelpTitleCell.h>
#include <screens/BaseController.h>
#include <ui/TableView.h>

// The help menu: help topics, live support, the guru page and credits, one row each. Only the help
// topics open from here; the other rows are reached from the More menu.
class HelpTitleListController : public BaseController, public UI::TableViewDataSource, public UI::TableViewDelegate,
                                public HelpTitleCellDelegate {
public:
    static constexpr char const* CellIdentifier = "HelpCellIdentifier";

    HelpTitleListController();
    std::string className() const override { return "HelpTitleListController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfSectionsInTableView(UI::TableView&) override { return 4; }
    int numberOfRowsInSection(UI::TableView&, int) override { return 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void accessoryButtonTappedForCell(HelpTitleCell& cell) override;
    void showCurrentHelp();

    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }

private:
    void openSection(int section);

    std::shared_ptr<UI::TableView> m_tableView;
};
