#pragma once

#include <screens/BaseController.h>

#include <ui/Label.h>

// The screen the shell's tests get in place of another part's screen: its title, and a line that says
// so, enough to be pushed, presented and drawn.
class PlaceholderController : public BaseController {
public:
    explicit PlaceholderController(std::string title);
    std::string className() const override { return "PlaceholderController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void loadView() override;

private:
    std::shared_ptr<UI::Label> m_label;
};
