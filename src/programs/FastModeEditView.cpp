/*
 * Lays out a name field with its caption and two list buttons, and passes what the user does on to
 * the delegate. The view keeps no state of its own beyond the field's text. The delegate is looked
 * up at the time of each event, so it can be set, changed or cleared after construction, and
 * events without one are dropped.
 */
#include "FastModeEditView.h"

#include "ListHeaderButtons.h"

#include <foundation/Strings.h>
#include <helpers/NameLimits.h>

FastModeEditView::FastModeEditView()
    : UI::View({ 0, 0, Width, Height })
{
    setBackgroundColor(UI::Color::clear());

    // The caption spans x 8 to 128, where the field begins; the field ends at 310, inside the
    // width of 320.
    m_programNameLabel = std::make_shared<UI::Label>(UI::Rect { 8, 24, 120, 20 });
    m_programNameLabel->setBackgroundColor(UI::Color::clear());
    m_programNameLabel->setTextColor(UI::Color::white());
    m_programNameLabel->setFont(UI::Font::boldSystemFont(16));
    m_programNameLabel->setShadow(UI::Color::black(), { 0, -1 });
    addSubview(m_programNameLabel);

    m_programNameTextField = std::make_shared<UI::TextField>(UI::Rect { 128, 20, 182, 26 });
    m_programNameTextField->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    m_programNameTextField->setTextColor(UI::Color::black());
    m_programNameTextField->setFont(UI::Font::systemFont(14));
    m_programNameTextField->setReturnKeyType(UI::TextField::ReturnKeyType::Done);
    m_programNameTextField->setDelegate(this);
    NameLimits::makeNameField(*m_programNameTextField);
    addSubview(m_programNameTextField);

    m_addAsanasButton = ListHeaderButtons::makeAddButton();
    m_addAsanasButton->setAccessibilityLabel(Foundation::Strings::localized("AddTracksButtonName"));
    // The handler holds a plain pointer to this view, which suits a button that the view itself
    // owns.
    m_addAsanasButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) {
        if (m_delegate)
            m_delegate->addButtonTappedInFastModeEditView(*this);
    });
    addSubview(m_addAsanasButton);
    m_editAsanasButton = ListHeaderButtons::makeEditButton();
    m_editAsanasButton->setAccessibilityLabel(Foundation::Strings::localized("EditTracksButtonName"));
    m_editAsanasButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) {
        if (m_delegate)
            m_delegate->editButtonTappedInFastModeEditView(*this);
    });
    addSubview(m_editAsanasButton);
}

// The field is held by shared pointer and could outlive the view, so its plain pointer back is
// cleared first.
FastModeEditView::~FastModeEditView()
{
    m_programNameTextField->setDelegate(nullptr);
}

// The buttons are placed from the current height, so their bottoms follow the header's lower edge
// if its bounds change.
void FastModeEditView::layoutSubviews()
{
    ListHeaderButtons::place(*m_addAsanasButton, *m_editAsanasButton, bounds().height());
}

void FastModeEditView::touchesEnded(UI::Touch const& touch)
{
    UI::View::touchesEnded(touch);
    if (m_delegate)
        m_delegate->didTouchFastModeEditView(*this);
}

void FastModeEditView::textFieldDidBeginEditing(UI::TextField&)
{
    if (m_delegate)
        m_delegate->didBeginProgramNameEditingInFastModeEditView(*this);
}

void FastModeEditView::textFieldDidEndEditing(UI::TextField&)
{
    if (m_delegate)
        m_delegate->didEndProgramNameEditingInFastModeEditView(*this);
}

bool FastModeEditView::textFieldShouldReturn(UI::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
