#pragma once

#include "ProgramComposerController.h"

#include <memory>
#include <string>

// Fast mode: a new program composed in one pass. Every tap on an asana of the picker appends a
// step with the asana's own hold time or breaths; Add stores the steps under the typed name as a
// new program of the user's library and returns there.
class FastModeController : public ProgramComposerController {
public:
    enum { LoadingErrorTag = 1 };

    FastModeController();
    std::string className() const override { return "FastModeController"; }

    void loadView() override;
    // Add.
    void rightNavigationButtonTapped() override;

    UI::Label& titleLabel() { return *m_titleLabel; }
    UI::Label& infoLabel() { return *m_infoLabel; }

protected:
    int loadingErrorTag() const override { return LoadingErrorTag; }

private:
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_infoLabel;
};
