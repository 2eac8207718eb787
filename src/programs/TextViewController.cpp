/*
 * Lets the user type one free text and hands the outcome to a delegate. The two views are made in
 * the constructor, so a caller can fill them before the screen loads; loadView then places them
 * and decides whether the text already there is an answer. m_isEdited carries that decision from
 * then on: while it is false the text view holds only the question, and Save counts as Cancel. The
 * bar buttons only report, and nothing here closes the screen.
 */
#include "TextViewController.h"

#include "ProgramForm.h"

#include <foundation/Strings.h>
#include <ui/AlertView.h>
#include <ui/Control.h>
#include <ui/ImageView.h>

TextViewController::TextViewController()
{
    m_textView = std::make_shared<UI::TextView>();
    m_textView->setAutoresizingMask(UI::View::FlexibleWidth);
    m_textView->setBackgroundColor(UI::Color::clear());
    m_textView->setFont(UI::Font::systemFont(16));
    m_textView->setTextColor(UI::Color::black());
    m_textView->setDelegate(this);
    m_commentLabel = std::make_shared<UI::Label>();
    m_commentLabel->setBackgroundColor(UI::Color::clear());
    m_commentLabel->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleHeight);
    m_commentLabel->setTextAlignment(UI::TextAlignment::Center);
    m_commentLabel->setTextColor(UI::Color::rgb255(240, 157, 0));
    m_commentLabel->setShadow(UI::Color::rgb255(42, 0, 24), { 0, -1 });
    m_commentLabel->setNumberOfLines(0);
    m_commentLabel->setFont(UI::Font::systemFont(16));
}

TextViewController::~TextViewController()
{
    // Typing ends while the delegate is still set, and only then is the delegate cleared. The text
    // view is shared and may outlive this controller, so it must not keep a plain pointer to it.
    if (m_textView->isFirstResponder())
        m_textView->resignFirstResponder();
    m_textView->setDelegate(nullptr);
}

void TextViewController::loadView()
{
    HXViewController::loadView();
    // Text set before loading counts as an earlier answer and stays in black. Without it the title
    // is shown as the placeholder, so the title must be set before the view loads too.
    if (!m_textView->text().empty())
        m_isEdited = true;
    if (!m_isEdited) {
        m_textView->setText(title());
        m_textView->setTextColor(UI::Color::white(0.5));
    }
    auto& root = *view();
    double width = root.bounds().width(), height = root.bounds().height();
    auto panelImage = UI::Image::imageNamed("support_comment_panel.png");
    auto panel = std::make_shared<UI::ImageView>(UI::Rect { 5, 5, width - 10, 190 });
    panel->setImage(panelImage ? panelImage->stretchableImage(20, 20) : nullptr);
    panel->setAutoresizingMask(UI::View::FlexibleWidth);
    root.addSubview(panel);
    // On a view 320 wide the panel covers 5 to 315 across and 5 to 195 down. The text view then
    // takes 10 to 310 and 10 to 190, and the note starts at 200 and ends 10 above the bottom edge.
    m_textView->setFrame(panel->frame().insetBy(5, 5));
    root.addSubview(m_textView);
    double top = m_textView->frame().maxY();
    m_commentLabel->setFrame({ 10, top + 10, width - 20, height - (top + 20) });
    root.addSubview(m_commentLabel);
    addLeftNavigationButtonWithText(Foundation::Strings::localized("CancelButtonTitle"));
    addRightNavigationButtonWithText(Foundation::Strings::localized("SaveButtonTitle"));
}

// The bar buttons' backgrounds: one picture for the normal and one for the highlighted state.
static UI::ImageRef barButtonImage(unsigned state, char const* normal, char const* highlighted, int leftCap)
{
    // A state that is neither exactly Normal nor exactly Highlighted, a combination included, gets
    // no picture.
    char const* name = state == UI::Control::Normal ? normal : state == UI::Control::Highlighted ? highlighted : nullptr;
    auto image = name ? UI::Image::imageNamed(name) : nullptr;
    return image ? image->stretchableImage(leftCap, 0) : nullptr;
}

UI::ImageRef TextViewController::navigationButtonImageForState(unsigned state) const
{
    return barButtonImage(state, "base_navigation_button_normal.png", "base_navigation_button_highlighted.png", 6);
}

UI::ImageRef TextViewController::backNavigationButtonImageForState(unsigned state) const
{
    return barButtonImage(state, "base_back_navigation_button_normal.png", "base_back_navigation_button_highlighted.png", 14);
}

bool TextViewController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

void TextViewController::textViewDidBeginEditing(UI::TextView&)
{
    // The placeholder is removed once, at the first typing. Later rounds of editing leave through
    // this return and keep what was typed.
    if (m_isEdited)
        return;
    m_isEdited = true;
    m_textView->setText({});
    m_textView->setTextColor(UI::Color::black());
}

void TextViewController::leftNavigationButtonTapped()
{
    if (m_delegate)
        m_delegate->willCancelInTextViewController(*this);
}

void TextViewController::rightNavigationButtonTapped()
{
    // The text view still holds the question here, so saving would hand the question over as the
    // answer.
    if (!m_isEdited) {
        if (m_delegate)
            m_delegate->willCancelInTextViewController(*this);
        return;
    }
    // An answer of blanks and tabs alone is refused and the screen stays open. The trimming serves
    // this test only; the delegate reads the text untrimmed.
    if (ProgramForm::trimmedSpacesAndTabs(m_textView->text()).empty()) {
        auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("TextViewControllerEnterAnswerAlert"), std::string(),
            nullptr, Foundation::Strings::localized("OkButtonTitle"));
        alert->show();
        return;
    }
    // Editing ends before the delegate reads the text.
    m_textView->resignFirstResponder();
    if (m_delegate)
        m_delegate->willSaveInTextViewController(*this);
}
