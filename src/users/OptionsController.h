#pragma once

#include "OptionsCellDelegate.h"
#include "SwitchableCellDelegate.h"

#include <programs/SelectController.h>
#include <programs/SelectControllerDelegate.h>
#include <screens/BaseController.h>
#include <screens/SingleSelectController.h>
#include <ui/TableView.h>

#include <vector>

class MainController;

// The current user's practice options in one list of nine rows: three pickers, two switches and
// four rows that open screens of their own. Every change is stored at once.
class OptionsController : public BaseController, public UI::TableViewDataSource, public UI::TableViewDelegate,
                          public OptionsCellDelegate, public SwitchableCellDelegate, public SelectControllerDelegate,
                          public HXSingleSelectControllerDelegate {
public:
    OptionsController();
    ~OptionsController() override;
    std::string className() const override { return "OptionsController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(UI::TableView&, int) override { return 9; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void accessoryButtonTappedForCell(OptionsCell& cell) override;
    void valueChangedForCell(SwitchableCell& cell) override;
    void didSelectRow() override;
    void hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController&, int index) override;
    void willDismissHXSingleSelectController(HXSingleSelectController&) override;

    // The codes the two picker models hold: the last checked row, 0 when none is.
    int asanaNameLanguage() const;
    int timerPeriod() const;
    // 0 for the automatic choice, else the position of the stored code among the bundle's
    // localizations plus 1.
    int currentLanguageIndex() const;
    // Pushes the help menu, at the options screen's size. No row leads there.
    void showHelp();

    std::vector<std::string> const& languagesList() const { return m_languagesList; }
    SelectSections const& asanaNameLanguageSections() const { return m_asanaNameLanguageSections; }
    SelectSections const& timerPeriodSections() const { return m_timerPeriodSections; }
    MainController* mainController() const { return m_mainController; }
    void setMainController(MainController* controller) { m_mainController = controller; }
    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }

    // The key of the interface language in the user defaults.
    static constexpr char const* ApplicationLanguageKey = "ApplicationLanguageKey";

private:
    void openRow(int row);
    void push(std::shared_ptr<UI::ViewController> controller);
    static SelectSections makeSections(std::vector<std::string> const& titles, int checked);
    static int checkedIndex(SelectSections const& sections);
    std::string relaxValue() const;

    std::shared_ptr<UI::TableView> m_tableView;
    std::vector<std::string> m_languagesList;
    std::vector<std::string> m_localizations;
    SelectSections m_asanaNameLanguageSections;
    SelectSections m_timerPeriodSections;
    MainController* m_mainController { nullptr };
};
