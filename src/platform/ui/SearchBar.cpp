/*
 * Puts together a bar from a gradient background and a text field, plus a cancel button made the
 * first time it is asked for. Edits and the field's callbacks reach the bar as the field's target
 * and delegate, and go on to the bar's own delegate with the bar as the sender. Without a delegate
 * the events are dropped and editing may begin. The frames of the field and the button are set in
 * layoutSubviews alone, so showing or hiding the button asks for a layout.
 */
#include "SearchBar.h"

#include "Button.h"
#include "Painter.h"
#include "SystemWords.h"

namespace UI {

SearchBar::SearchBar(Rect frame)
    : View(frame.isEmpty() ? Rect { frame.origin, { 320, 44 } } : frame)
{
    // layoutSubviews does not place the background; the mask makes it follow the bar's size.
    m_background = std::make_shared<View>(bounds());
    m_background->setAutoresizingMask(FlexibleSize);
    // The tint is read at drawing time, so a later colour needs no new hook.
    m_background->drawHook = [this](View& v, Painter& p) {
        Color bottom = m_tint;
        Color top = Color::rgb(std::min(1.0, bottom.red + 0.1), std::min(1.0, bottom.green + 0.1), std::min(1.0, bottom.blue + 0.1));
        p.fillVerticalGradient(v.bounds(), top, bottom);
    };
    addSubview(m_background);
    m_field = std::make_shared<TextField>();
    m_field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    m_field->setFont(Font::systemFont(14));
    m_field->setContentVerticalAlignment(Control::ContentVerticalAlignment::Center);
    m_field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    m_field->setReturnKeyType(TextField::ReturnKeyType::Search);
    m_field->setDelegate(this);
    m_field->addTarget(Control::EditingChanged, [this](Control&) {
        if (m_delegate)
            m_delegate->textDidChange(*this, m_field->text());
    });
    addSubview(m_field);
}

// The field is shared and can outlive the bar, so its pointer back is cleared.
SearchBar::~SearchBar()
{
    m_field->setDelegate(nullptr);
}

void SearchBar::setText(std::string text)
{
    m_field->setText(std::move(text));
}

void SearchBar::setTintColor(Color color)
{
    m_tint = std::move(color);
    setNeedsDisplay();
}

void SearchBar::setShowsCancelButton(bool shows, bool)
{
    m_showsCancel = shows;
    // Made once and only hidden afterwards, so showing it again adds no second button.
    if (shows && !m_cancel) {
        m_cancel = std::make_shared<Button>(Button::Type::RoundedRect);
        m_cancel->setTitle(SystemWords::text("Cancel"));
        m_cancel->titleLabel().setFont(Font::boldSystemFont(12));
        m_cancel->addTarget(Control::TouchUpInside, [this](Control&) { cancelButtonClicked(); });
        addSubview(m_cancel);
    }
    if (m_cancel)
        m_cancel->setHidden(!shows);
    setNeedsLayout();
}

void SearchBar::searchButtonClicked()
{
    if (m_delegate)
        m_delegate->searchBarSearchButtonClicked(*this);
}

void SearchBar::cancelButtonClicked()
{
    if (m_delegate)
        m_delegate->searchBarCancelButtonClicked(*this);
}

void SearchBar::layoutSubviews()
{
    Rect b = bounds();
    double right = 0;
    // At a width of 320 the button spans 248 to 314, and the field 6 to 242 instead of 6 to 314.
    if (m_cancel && m_showsCancel) {
        m_cancel->setFrame({ b.maxX() - 72, 7, 66, 30 });
        right = 72;
    }
    m_field->setFrame({ 6, 7, std::max(0.0, b.width() - 12 - right), 30 });
}

bool SearchBar::textFieldShouldBeginEditing(TextField&)
{
    return !m_delegate || m_delegate->searchBarShouldBeginEditing(*this);
}

void SearchBar::textFieldDidBeginEditing(TextField&)
{
    if (m_delegate)
        m_delegate->searchBarTextDidBeginEditing(*this);
}

void SearchBar::textFieldDidEndEditing(TextField&)
{
    if (m_delegate)
        m_delegate->searchBarTextDidEndEditing(*this);
}

bool SearchBar::textFieldShouldReturn(TextField&)
{
    searchButtonClicked();
    return true;
}

}
