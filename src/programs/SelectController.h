#pragma once

#include "SelectControllerDelegate.h"

#include <foundation/Value.h>
#include <screens/BaseController.h>
#include <ui/Label.h>
#include <ui/TableView.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The section model the picker works on, built and kept by the caller: an array of section
// dictionaries ("rows", optional "multiselect" and "header"), each row a dictionary with "title" and
// "checked" and whatever else the caller carries on it. The picker writes the ticks straight into it.
using SelectSections = std::shared_ptr<Foundation::Array>;

// One question of a form answered in the picker: its title, which becomes the picker's, and its model.
struct SelectOption {
    std::string title;
    SelectSections sections;
};

// The shared picker of ticked rows: a grouped table with one section per section of the model, each
// single-choice or multiple-choice. Taps change the caller's model in place and tell the delegate;
// the picker never closes itself. Shown in a popover or pushed.
class SelectController : public BaseController, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    static constexpr char const* CellIdentifier = "SelectCellIdentifier";
    static constexpr double HeaderHeight = 36;
    static constexpr double GapHeight = 10;

    SelectController();
    ~SelectController() override;
    std::string className() const override { return "SelectController"; }

    // Model helpers for callers.
    static Foundation::Value row(std::string title, bool checked, Foundation::Dictionary extra = {});
    static Foundation::Value section(Foundation::Array rows, bool multiselect = false,
        std::optional<std::string> header = std::nullopt);
    // Indexes of the section's rows whose "checked" is true, in order.
    static std::vector<size_t> checkedRows(Foundation::Value const& section);

    // Set before the view loads.
    SelectSections const& sections() const { return m_sections; }
    void setSections(SelectSections sections) { m_sections = std::move(sections); }
    SelectControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SelectControllerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    // One header label per section: surplus labels go, missing ones are made.
    void reloadTableViewHeaders();

    UI::TableView& tableView() const { return *m_tableView; }
    std::vector<std::shared_ptr<UI::Label>> const& tableViewHeaders() const { return m_tableViewHeaders; }

    // UI::TableViewDataSource
    int numberOfSectionsInTableView(UI::TableView&) override;
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return false; }
    // UI::TableViewDelegate
    double heightForHeaderInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView&, int section) override;
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;

private:
    Foundation::Value* sectionAt(int section) const;
    Foundation::Array* rowsAt(int section) const;
    std::optional<std::string> headerOf(int section) const;

    SelectSections m_sections;
    SelectControllerDelegate* m_delegate { nullptr };
    std::shared_ptr<UI::TableView> m_tableView;
    std::vector<std::shared_ptr<UI::Label>> m_tableViewHeaders;
};
