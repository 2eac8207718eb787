/*
 * Shows a caption, a right-aligned text field and a unit in one row, laid out in one of two ways.
 * In automatic mode adjustSizes measures the texts and shares out the row, with a different split
 * at rest and at the start of editing. Setting any explicit width switches to the fixed layout in
 * layoutSubviews. The cell is also its field's delegate, checking each change before it is
 * accepted and telling the owner when editing begins and ends.
 */
#include "HXEditableValueTableViewCell.h"

#include "HXValueCellSupport.h"

#include <graphics/HXUILabelAdditions.h>

#include <algorithm>
#include <cmath>

HXEditableValueTableViewCell::HXEditableValueTableViewCell(HXEditableValueTableViewCellDelegate* delegate, std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Value1, std::move(reuseIdentifier))
    , m_delegate(delegate)
{
    setBackgroundColor(UI::Color::white());
    setSelectionStyle(SelectionStyle::None);
    // A caption longer than its share of the row ("Название на санскрите") takes a second line, then
    // shrinks.
    textLabel().setNumberOfLines(2);
    textLabel().setLineBreakMode(UI::LineBreakMode::WordWrap);
    textLabel().setAdjustsFontSizeToFitWidth(true);
    textLabel().setMinimumFontSize(11);
    m_valueTextField = std::make_shared<UI::TextField>(contentView().bounds());
    m_valueTextField->setContentVerticalAlignment(UI::Control::ContentVerticalAlignment::Center);
    m_valueTextField->setTextAlignment(UI::TextAlignment::Right);
    m_valueTextField->setBorderStyle(UI::TextField::BorderStyle::None);
    m_valueTextField->setFont(UI::Font::systemFont(16));
    m_valueTextField->setAutocorrectionType(UI::TextField::AutocorrectionType::No);
    m_valueTextField->setDelegate(this);
    contentView().addSubview(m_valueTextField);
    m_dimensionLabel = std::make_shared<UI::Label>(bounds());
    m_dimensionLabel->setAutoresizingMask(UI::View::FlexibleHeight);
    m_dimensionLabel->setBackgroundColor(UI::Color::clear());
    contentView().addSubview(m_dimensionLabel);
}

HXEditableValueTableViewCell::~HXEditableValueTableViewCell()
{
    // Resigning comes before the delegate is cleared, so the owner can still hear of the end of
    // editing. Clearing it matters because the field is shared and may outlive the cell.
    if (m_valueTextField->isFirstResponder())
        m_valueTextField->resignFirstResponder();
    m_valueTextField->setDelegate(nullptr);
}

// One explicit width turns automatic sizing off for the whole row, so the value and unit widths
// are then taken from their stored values too.
void HXEditableValueTableViewCell::setLabelWidth(double width)
{
    m_labelWidth = width;
    m_autoSizes = false;
    setNeedsLayout();
}

void HXEditableValueTableViewCell::setValueWidth(double width)
{
    m_valueWidth = width;
    m_autoSizes = false;
    setNeedsLayout();
}

void HXEditableValueTableViewCell::setDimensionWidth(double width)
{
    m_dimensionWidth = width;
    m_autoSizes = false;
    setNeedsLayout();
}

// Pins the unit 5 from the right edge and divides the rest, less 15 for gaps, between caption and
// field. With a content width of 320 and a unit 20 wide, A is 280 and half is 140. At rest, a
// caption of 240 beside a value of 60 gets 220, leaving the field 60; at the start of editing the
// same caption is cut to 140.
void HXEditableValueTableViewCell::adjustSizes(bool atRest)
{
    UI::Rect content = contentView().bounds();
    double W = std::trunc(content.width()), H = std::trunc(content.height());
    std::string const& unit = m_dimensionLabel->text();
    double u = unit.empty() ? 0 : m_dimensionLabel->font().sizeOfText(unit).width;
    m_dimensionLabel->setFrame({ W - (u + 5), 0, u, H });
    double A = unit.empty() ? W : std::trunc(W - (u + 5));
    A -= 15;
    // The integer division keeps the halves whole: 281 gives 140.
    double half = double(int(A) / 2);
    auto& caption = textLabel();
    double c = caption.text().empty() ? 0 : caption.font().sizeOfText(caption.text()).width;
    std::string const& value = m_valueTextField->text();
    double v = 0;
    // A secure value is measured as a row of "w", one for each character, so its width depends on
    // the length and not on the text.
    if (m_valueTextField->isSecureTextEntry())
        v = m_valueTextField->font().sizeOfText(std::string(HXValueCellSupport::characterCount(value), 'w')).width;
    else if (!value.empty())
        v = m_valueTextField->font().sizeOfText(value).width;
    double w;
    // Caption and value are both held to the half split only when both exceed it. In the other
    // branch a caption over half implies a value of at most half, so A - v never falls below half.
    if (!atRest || (c > half && v > half)) {
        w = std::trunc(std::min(c, half));
    } else {
        w = std::trunc(c);
        if (w > half)
            w = std::min(w, std::trunc(A - v));
    }
    caption.setFrame({ AutoSizedCaptionX, 0, w, H });
    m_valueTextField->setFrame({ caption.frame().maxX() + 5, 0, A - w, H });
}

void HXEditableValueTableViewCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    if (m_autoSizes) {
        adjustSizes(true);
        return;
    }
    auto& caption = textLabel();
    UI::Rect frame = caption.frame();
    frame.size.width = m_labelWidth;
    caption.setFrame(frame);
    // The width is set first because the wrapped height depends on it. A caption that outgrows its
    // frame is limited to the parent's height and centred: 39 in a parent of 44 gives y 2. A
    // shorter one keeps its y.
    double height = HXUILabelAdditions::contentHeight(caption);
    double superHeight = caption.superview() ? caption.superview()->bounds().height() : frame.height();
    if (height > frame.height()) {
        height = std::min(height, superHeight);
        frame.origin.y = std::trunc((superHeight - height) * 0.5);
    }
    frame.size.height = height;
    caption.setFrame(frame);
    double contentHeight = contentView().bounds().height();
    m_valueTextField->setFrame({ frame.maxX() + 15, std::trunc((contentHeight - 31) * 0.5), m_valueWidth - 20, 31 });
    UI::Rect unit = m_dimensionLabel->frame();
    m_dimensionLabel->setFrame({ m_valueTextField->frame().maxX() + 15, unit.y(), m_dimensionWidth, unit.height() });
}

void HXEditableValueTableViewCell::textFieldDidBeginEditing(UI::TextField& field)
{
    // The false split ignores the value's width, so it makes no difference that the text is
    // trimmed only afterwards.
    if (m_autoSizes)
        adjustSizes(false);
    if (!field.isSecureTextEntry())
        field.setText(HXValueCellSupport::trimmedForEditing(field.text(), true, true));
    if (m_delegate)
        m_delegate->didBeginEditingInHXEditableValueTableViewCell(*this);
}

void HXEditableValueTableViewCell::textFieldDidEndEditing(UI::TextField&)
{
    // The value may have changed, so the resting split is measured again before the owner is told.
    if (m_autoSizes)
        adjustSizes(true);
    if (m_delegate)
        m_delegate->didEndEditingInHXEditableValueTableViewCell(*this);
}

bool HXEditableValueTableViewCell::shouldChangeCharactersInRange(UI::TextField& field, UI::TextRange range, std::string const& replacement)
{
    // The number form needs the current text and the range to judge the change as a whole; the
    // character set then looks at the inserted text alone. Both must agree.
    if (m_numberForm && !TypedNumber::acceptsChange(*m_numberForm, field.text(), range.location, range.length, replacement))
        return false;
    return HXValueCellSupport::acceptsReplacement(m_validCharacterSet, replacement);
}

bool HXEditableValueTableViewCell::textFieldShouldReturn(UI::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
