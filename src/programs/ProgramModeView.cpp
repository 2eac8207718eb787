/*
 * Offers three ways of adding a program as stacked buttons and reports the chosen one to a
 * delegate by index. The constructor loads the pictures, builds the buttons through makeChoice and
 * lets update apply the current style; setStyle runs update again later. The style decides whether
 * the buttons or the view as a whole carry the background.
 */
#include "ProgramModeView.h"

#include <foundation/Strings.h>

ProgramModeView::ProgramModeView()
{
    setBackgroundColor(UI::Color::clear());
    auto background = UI::Image::imageNamed("myprograms_popover_background.png");
    m_backgroundImageView = std::make_shared<UI::ImageView>(background);
    m_backgroundImageView->setBackgroundColor(UI::Color::clear());
    // The view takes the size of its background picture, and the image view then fills these
    // bounds, so the frame has to be set first.
    setFrame({ { 0, 0 }, background ? background->size() : UI::Size {} });
    m_backgroundImageView->setFrame(bounds());
    addSubview(m_backgroundImageView);

    // Loaded before the choices are made, since makeChoice takes the button size from the normal
    // picture.
    m_buttonNormalImage = UI::Image::imageNamed("myprograms_program_button_normal.png");
    m_buttonHighlightedImage = UI::Image::imageNamed("myprograms_program_button_highlighted.png");

    m_quickReceiptButton = makeChoice("myprograms_mode_recipes.png", "QuickRecipes", "QuickRecipesDescription", 5);
    m_personalTeacherButton = makeChoice("myprograms_mode_teacher.png", "PersonalZelvoTeacher", "PersonalZelvoTeacherDescription", 135);
    m_fastModeButton = makeChoice("myprograms_mode_fast.png", "FastMode", "FastModeDescription", 265);
    update();
}

std::shared_ptr<ProgramCategoryButton> ProgramModeView::makeChoice(char const* picture, char const* title, char const* info, double y)
{
    auto button = std::make_shared<ProgramCategoryButton>();
    UI::Size size = m_buttonNormalImage ? m_buttonNormalImage->size() : button->frame().size;
    button->setFrame({ 0, y, size.width, size.height });
    button->setThumb(UI::Image::imageNamed(picture));
    button->setTitle(Foundation::Strings::localized(title));
    button->setInfo(Foundation::Strings::localized(info));
    // The handler holds a bare pointer: a shared one, stored inside the button it points to, would
    // keep that button alive for good.
    UI::Button* sender = button.get();
    button->addTarget(UI::Control::TouchUpInside, [this, sender](UI::Control&) { buttonTouched(sender); });
    addSubview(button);
    return button;
}

void ProgramModeView::setStyle(int style)
{
    m_style = style;
    update();
}

void ProgramModeView::update()
{
    // Only style 0 is the panel; any other number gives the popover look.
    bool panel = m_style == 0;
    m_backgroundImageView->setHidden(panel);
    for (auto* button : { m_quickReceiptButton.get(), m_personalTeacherButton.get(), m_fastModeButton.get() }) {
        // Null takes the picture off again, which matters when the style changes from panel to
        // popover.
        button->setBackgroundImage(panel ? m_buttonNormalImage : nullptr, UI::Control::Normal);
        button->setBackgroundImage(panel ? m_buttonHighlightedImage : nullptr, UI::Control::Highlighted);
    }
}

void ProgramModeView::buttonTouched(UI::Control const* sender)
{
    if (!m_delegate)
        return;
    // Index 0 also stands for any sender that is neither of the two buttons compared below.
    int index = 0;
    if (sender == m_personalTeacherButton.get())
        index = 1;
    else if (sender == m_fastModeButton.get())
        index = 2;
    m_delegate->didButtonTouchWithIndex(*this, index);
}
