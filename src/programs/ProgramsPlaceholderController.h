#pragma once

#include <screens/BaseController.h>

#include <ui/Label.h>

#include <memory>
#include <string>

// A screen the library opens before its real screen is wired in: its title and a line that says so.
class ProgramsPlaceholderController : public BaseController {
public:
    explicit ProgramsPlaceholderController(std::string title);
    std::string className() const override { return "ProgramsPlaceholderController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void loadView() override;

private:
    std::shared_ptr<UI::Label> m_label;
};
