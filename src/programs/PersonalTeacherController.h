#pragma once

#include "PersonalTeacherCellDelegate.h"
#include "SelectController.h"

#include <helpers/TypedNumber.h>
#include <screens/BaseController.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/PopoverController.h>
#include <ui/TableView.h>
#include <ui/TextField.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Program;
class ProgramLevel;
class ProgramTarget;

// The program finder: the user types an age and a weight and picks a goal, a level and a duration
// range, each in the section picker shown in a popover beside its question; Find remembers the
// choices, writes the age and weight into the profile and opens the best-matching ready-made program
// in its preview, or says that none matches.
class PersonalTeacherController : public BaseController,
                                  public UI::TableViewDataSource,
                                  public UI::TableViewDelegate,
                                  public UI::PopoverControllerDelegate,
                                  public UI::TextFieldDelegate,
                                  public PersonalTeacherCellDelegate {
public:
    static constexpr char const* GoalKey = "PersonalTeacherGoalKey";
    static constexpr char const* LevelKey = "PersonalTeacherLevelKey";
    static constexpr char const* DurationKey = "PersonalTeacherDurationKey";
    static constexpr char const* StyleKey = "PersonalTeacherStyleKey";
    static constexpr char const* CellIdentifier = "PersonalTeacherCellIdentifier";
    // The goal that is practised by breaths: its programs are found whatever their length.
    static constexpr int64_t BreathingGoalIdentifier = 5;
    // What the two fields accept, in years and in kilograms (pounds in imperial units).
    static constexpr int MaximumAge = 150;
    static constexpr int MaximumWeightKg = 500;
    static constexpr double KilogramsPerPound = 0.45359237;

    enum Question { GoalQuestion = 0, LevelQuestion = 1, DurationQuestion = 2 };

    // What a search asks of the program manager.
    struct Search {
        int age { 0 };
        int weight { 0 };
        std::vector<std::shared_ptr<ProgramTarget>> targets;
        std::shared_ptr<ProgramLevel> level;
        int minDuration { 0 };
        int maxDuration { 0 };
        bool analyseDurations { true };
    };

    PersonalTeacherController();
    ~PersonalTeacherController() override;
    std::string className() const override { return "PersonalTeacherController"; }

    static void cleanDefaults();

    void loadView() override;
    void viewWillDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void createSearchOptions();
    bool isBreathingGoalChecked() const;
    void findButtonTouched();

    // The last search that ran, with what it found.
    std::optional<Search> const& lastSearch() const { return m_lastSearch; }
    std::shared_ptr<Program> const& foundProgram() const { return m_foundProgram; }

    std::vector<SelectOption> const& searchOptions() const { return m_searchOptions; }
    Foundation::Array const& intervals() const { return m_intervals; }
    std::shared_ptr<UI::PopoverController> const& selectPopoverController() const { return m_selectPopoverController; }
    void setSelectPopoverController(std::shared_ptr<UI::PopoverController> popover);

    UI::View& containerView() const { return *m_containerView; }
    UI::TextField& ageTextField() const { return *m_ageTextField; }
    UI::TextField& weightTextField() const { return *m_weightTextField; }
    UI::Label& weightDimensionLabel() const { return *m_weightDimensionLabel; }
    UI::TableView& tableView() const { return *m_tableView; }
    UI::Button& findButton() const { return *m_findButton; }
    // The answers of a question as its row shows them: the ticked rows' titles joined by ", ".
    std::string valueOfQuestion(size_t index) const;

    // UI::TableViewDataSource
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return false; }
    // UI::TableViewDelegate
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    // UI::PopoverControllerDelegate
    void popoverControllerDidDismissPopover(UI::PopoverController&) override;
    // UI::TextFieldDelegate
    bool textFieldShouldReturn(UI::TextField& field) override;
    // The age takes whole years, the weight a decimal number.
    bool shouldChangeCharactersInRange(UI::TextField& field, UI::TextRange range, std::string const& replacement) override;
    // PersonalTeacherCellDelegate
    void accessoryButtonTappedForCell(PersonalTeacherCell&) override { }

private:
    std::shared_ptr<UI::Label> label(UI::Rect frame, UI::Font font, UI::Color colour, std::string const& text);
    std::shared_ptr<UI::TextField> numberField(UI::Rect frame);
    SelectOption question(char const* titleKey, Foundation::Array rows, char const* rememberedKey, int64_t rememberedOffset);
    int maximumWeight() const;
    // The weight field's rule: up to MaximumWeightKg, in pounds when the profile is imperial.
    TypedNumber::Rule weightRule() const;
    void dismissQuestionPopover();
    void showAlert(std::string const& title, std::string const& button);

    std::shared_ptr<UI::View> m_containerView;
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_infoLabel;
    std::shared_ptr<UI::Label> m_ageLabel;
    std::shared_ptr<UI::TextField> m_ageTextField;
    std::shared_ptr<UI::Label> m_ageDimensionLabel;
    std::shared_ptr<UI::Label> m_weightLabel;
    std::shared_ptr<UI::TextField> m_weightTextField;
    std::shared_ptr<UI::Label> m_weightDimensionLabel;
    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<UI::Button> m_findButton;
    std::vector<SelectOption> m_searchOptions;
    Foundation::Array m_intervals;
    std::shared_ptr<UI::PopoverController> m_selectPopoverController;
    std::optional<Search> m_lastSearch;
    std::shared_ptr<Program> m_foundProgram;
};
