#pragma once

#include <ui/ViewController.h>

// A transparent screen over the whole tab-bar controller that presents its modal screens, and takes
// itself away once the screen it presented has gone.
class HXModalViewControllerHolder : public UI::ViewController {
public:
    std::string className() const override { return "HXModalViewControllerHolder"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;
    bool isDismissed() const { return m_isDismissed; }

private:
    bool m_isDismissed { false };
};
