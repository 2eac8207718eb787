/*
 * Shows the screen's title in a line saying it is not available yet, and adds a back button when
 * the view loads.
 */
#include "ProgramsPlaceholderController.h"

ProgramsPlaceholderController::ProgramsPlaceholderController(std::string title)
{
    setTitle(std::move(title));
    m_label = std::make_shared<UI::Label>(UI::Rect { 20, 20, contentView()->bounds().size.width - 40, 30 });
    m_label->setAutoresizingMask(UI::View::FlexibleWidth);
    m_label->setBackgroundColor(UI::Color::clear());
    m_label->setTextColor(UI::Color::white());
    // Reads the title back from the controller, because the parameter of the same name was moved
    // from above.
    m_label->setText(this->title() + " is not available yet.");
    contentView()->addSubview(m_label);
}

void ProgramsPlaceholderController::loadView()
{
    BaseController::loadView();
    addBackNavigationButtonWithText("Back");
}
