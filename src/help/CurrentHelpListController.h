#pragma once

#include <controls/HelpTitleCell.h>
#include <foundation/Value.h>
#include <screens/BaseController.h>
#include <ui/TableView.h>

#include <string>
#include <vector>

// The help topics of "ZelvoHelp.plist", one row each. A topic marked with a badge shows it until it
// has been opened once; that is remembered for the whole installation ("HelpTopicDisplayed" + title).
class CurrentHelpListController : public BaseController, public UI::TableViewDataSource, public UI::TableViewDelegate,
                                  public HelpTitleCellDelegate {
public:
    static constexpr char const* CellIdentifier = "HelpCellIdentifier";

    CurrentHelpListController();
    std::string className() const override { return "CurrentHelpListController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void accessoryButtonTappedForCell(HelpTitleCell& cell) override;
    void showHelpTopicWithIndex(int index);

    // The user-defaults key that remembers a badged topic as opened.
    static std::string displayedKey(std::string const& title);
    std::vector<Foundation::Dictionary> const& topicsArray() const { return m_topicsArray; }
    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }

private:
    void openTopicInRow(int row);

    std::shared_ptr<UI::TableView> m_tableView;
    std::vector<Foundation::Dictionary> m_topicsArray;
};
