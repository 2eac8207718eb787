#pragma once

#include <screens/BaseController.h>

#include <ui/Label.h>

// The screen of a part of the application that is not built yet: its title, and a line that says so.
class PlaceholderController : public BaseController {
public:
    explicit PlaceholderController(std::string title);
    std::string className() const override { return "PlaceholderController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void loadView() override;

private:
    std::shared_ptr<UI::Label> m_label;
};
