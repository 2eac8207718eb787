#pragma once

#include "ProfileStepController.h"

#include <ui/Label.h>

// The second registration step: gender, age, weight, height and measuring system of the profile
// begun on the first step. Nothing opens it; the registration panel can push it.
class ProfileStep2Controller : public ProfileStepController {
public:
    std::string className() const override { return "ProfileStep2Controller"; }

    void loadView() override;

    int numberOfRowsInSection(UI::TableView&, int) override { return 5; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    virtual void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath);
    void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;

    static std::optional<std::string> textForGroup(int group);
    static std::optional<std::string> textForMeasuringSystem(int system);

    virtual void showGroupController() { }
    virtual void showMeasuringController() { }

    // Stores the profile as entered; false (with an alert) when the store failed.
    bool validate();
    virtual void procceed() { }

protected:
    std::shared_ptr<UI::Label> m_requiredLabel;
};
