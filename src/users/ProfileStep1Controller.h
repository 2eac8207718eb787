#pragma once

#include "ProfileStepController.h"

#include <ui/Label.h>

// The new-profile form: its rows (only the name row is listed), the registration check, the
// optional registration mail and the creation of the profile.
class ProfileStep1Controller : public ProfileStepController {
public:
    std::string className() const override { return "ProfileStep1Controller"; }

    void loadView() override;

    int numberOfRowsInSection(UI::TableView&, int) override { return 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    virtual void setupCell(HXEditableValueTableViewCell& cell, UI::IndexPath indexPath);

    void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;

    // The registration check; when it passes, the mail (a later turn) or the storing (at once).
    void validate();
    // The registration mail, then the storing whatever the mail's result.
    void sendRequest();
    // Stores the profile; false, with an alert and nothing else changed, when the store failed.
    virtual bool procceed();

    std::shared_ptr<UI::Label> const& commentLabel() const { return m_commentLabel; }
    std::shared_ptr<UI::Label> const& requiredLabel() const { return m_requiredLabel; }

protected:
    std::shared_ptr<UI::Label> m_commentLabel;
    std::shared_ptr<UI::Label> m_requiredLabel;
};
