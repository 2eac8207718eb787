#pragma once

#include <screens/BaseController.h>

#include <ui/Color.h>
#include <ui/Label.h>

#include <memory>
#include <string>

// The screen the library's tests get in place of a screen of another part: its title and a line
// that says so, enough to be pushed and drawn.
class ProgramsPlaceholderController : public BaseController {
public:
    explicit ProgramsPlaceholderController(std::string title)
    {
        setTitle(std::move(title));
        m_label = std::make_shared<UI::Label>(UI::Rect { 20, 20, contentView()->bounds().size.width - 40, 30 });
        m_label->setAutoresizingMask(UI::View::FlexibleWidth);
        m_label->setBackgroundColor(UI::Color::clear());
        m_label->setTextColor(UI::Color::white());
        m_label->setText(this->title() + " (stand-in screen)");
        contentView()->addSubview(m_label);
    }
    std::string className() const override { return "ProgramsPlaceholderController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void loadView() override
    {
        BaseController::loadView();
        addBackNavigationButtonWithText("Back");
    }

private:
    std::shared_ptr<UI::Label> m_label;
};
