#pragma once

#include "DayStatisticEditView.h"
#include "DayStatisticEditViewDelegate.h"

#include <screens/BaseController.h>

#include <foundation/Value.h>
#include <ui/TableView.h>

#include <memory>
#include <string>
#include <vector>

class ProgramLog;

// The practices of one calendar day (or of the two days of a folded cell), newest first: for each
// its program and level, its start time and its length, under a header whose button deletes the
// practice log once the user answers Yes.
class DayStatisticController : public BaseController
    , public UI::TableViewDataSource
    , public UI::TableViewDelegate
    , public DayStatisticEditViewDelegate {
public:
    static constexpr char const* CellIdentifier = "ProgramStatisticCellIdentifier";

    DayStatisticController();
    std::string className() const override { return "DayStatisticController"; }

    std::vector<std::shared_ptr<ProgramLog>> const& logs() const { return m_logs; }
    void setLogs(std::vector<std::shared_ptr<ProgramLog>> logs) { m_logs = std::move(logs); }
    std::vector<std::shared_ptr<DayStatisticEditView>> const& headers() const { return m_headers; }
    int editedSection() const { return m_editedSection; }
    UI::TableView& tableView() { return *m_tableView; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // One header per log, then the table reloads.
    void reloadTable();
    // The start time alone, in the locale's short time style.
    static std::string timeAsStringForDate(Foundation::Date date);

    int numberOfSectionsInTableView(UI::TableView&) override;
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& tableView, UI::IndexPath indexPath) override;
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView&, int section) override;

    void deleteButtonTappedInDayStatisticEditView(DayStatisticEditView& header) override;
    // The answer to the deletion alert: the practice goes only on "YesButtonTitle".
    void deleteAlertClickedButtonAtIndex(int buttonIndex);

private:
    std::vector<std::shared_ptr<ProgramLog>> m_logs;
    std::vector<std::shared_ptr<DayStatisticEditView>> m_headers;
    int m_editedSection { -1 };
    std::shared_ptr<UI::TableView> m_tableView;
};
