#pragma once

#include "ProfileStepController.h"

#include <optional>

// The profile editor: name, password (typed twice), e-mail, gender, age, weight, height and
// measuring system of the current user, and the deletion of the profile. Values are held until Save.
class ProfileController : public ProfileStepController {
public:
    std::string className() const override { return "ProfileController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(UI::TableView&) override { return 2; }
    int numberOfRowsInSection(UI::TableView&, int section) override { return section == 0 ? 4 : 5; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    virtual void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath);
    void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;

    virtual void showGroupController() { }
    virtual void showMeasuringController() { }

    static std::optional<std::string> textForGroup(int group);
    static std::optional<std::string> textForMeasuringSystem(int system);

    // The save rules, then the store; false (with an alert, nothing stored) when a rule fails or the
    // store cannot be written.
    bool save();
    // Removes the current user with everything it has; false, with an alert and nothing changed,
    // when its folder cannot be removed.
    bool deleteProfile();

private:
    // Password rows (1 and 2 of the account section) typed into since the editor opened. Only typed
    // text changes a password: a field that was only visited keeps the stored one.
    bool m_passwordTyped[3] {};
};
