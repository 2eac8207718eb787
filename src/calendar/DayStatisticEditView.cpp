/*
 * Builds a clear header with a single delete button and passes its tap to the delegate. The header
 * hands over itself, so that the receiver can find the section by comparing addresses.
 */
#include "DayStatisticEditView.h"

#include <foundation/Strings.h>
#include <ui/Image.h>

DayStatisticEditView::DayStatisticEditView()
    : UI::View({ 0, 0, 320, 40 })
{
    setBackgroundColor(UI::Color::clear());
    setOpaque(false);
    m_deleteButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    m_deleteButton->setBackgroundImage(UI::Image::imageNamed("calendar_delete_normal.png"), UI::Control::Normal);
    m_deleteButton->setBackgroundImage(UI::Image::imageNamed("calendar_delete_highlighted.png"), UI::Control::Highlighted);
    m_deleteButton->setAccessibilityLabel(Foundation::Strings::localized("DeleteButtonTitle"));
    // A button whose header is gone no longer has it as its superview.
    m_deleteButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control& sender) {
        if (sender.superview() == this)
            deleteButtonTapped();
    });
    addSubview(m_deleteButton);
}

void DayStatisticEditView::deleteButtonTapped()
{
    // Without a delegate the tap has no effect.
    if (m_delegate)
        m_delegate->deleteButtonTappedInDayStatisticEditView(*this);
}

void DayStatisticEditView::layoutSubviews()
{
    UI::View::layoutSubviews();
    auto image = m_deleteButton->backgroundImageForState(UI::Control::Normal);
    auto size = image ? image->size() : UI::Size { 44, 30 };
    // The top is the header's height less the picture's: with the fallback size of 44 x 30 in a 40
    // point header, the button starts at 10.
    m_deleteButton->setFrame({ 267, bounds().size.height - size.height, size.width, size.height });
}
