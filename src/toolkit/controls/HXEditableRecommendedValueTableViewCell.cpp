/*
 * Lays out a form row from left to right: caption, framed text field, unit and recommended value.
 * The cell is its own text field's delegate: it tidies the text when editing starts, filters typed
 * text, and passes the start and end of editing on to its owner's delegate. The widths come from
 * the owner, while the positions are worked out again in each layout pass.
 */
#include "HXEditableRecommendedValueTableViewCell.h"

#include "HXValueCellSupport.h"

HXEditableRecommendedValueTableViewCell::HXEditableRecommendedValueTableViewCell(HXEditableRecommendedValueTableViewCellDelegate* delegate, std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Value1, std::move(reuseIdentifier))
    , m_delegate(delegate)
{
    setBackgroundColor(UI::Color::white());
    auto frameImage = UI::Image::imageNamed("food_edit_background.png");
    m_valueBackgroundImageView = std::make_shared<UI::ImageView>(frameImage ? frameImage->stretchableImage(14, 14) : nullptr);
    m_valueBackgroundImageView->setFrame(contentView().bounds());
    contentView().addSubview(m_valueBackgroundImageView);
    m_valueTextField = std::make_shared<UI::TextField>(contentView().bounds());
    m_valueTextField->setContentVerticalAlignment(UI::Control::ContentVerticalAlignment::Center);
    m_valueTextField->setBorderStyle(UI::TextField::BorderStyle::None);
    m_valueTextField->setFont(UI::Font::systemFont(16));
    m_valueTextField->setAutocorrectionType(UI::TextField::AutocorrectionType::No);
    m_valueTextField->setDelegate(this);
    contentView().addSubview(m_valueTextField);
    // Looping over the addresses of the members lets one body create both labels in place.
    for (auto* label : { &m_dimensionLabel, &m_recommendedLabel }) {
        *label = std::make_shared<UI::Label>(bounds());
        (*label)->setAutoresizingMask(UI::View::FlexibleHeight);
        (*label)->setBackgroundColor(UI::Color::clear());
        contentView().addSubview(*label);
    }
}

HXEditableRecommendedValueTableViewCell::~HXEditableRecommendedValueTableViewCell()
{
    // Focus is given up while the cell is still the field's delegate, so an end of editing
    // reported here can still reach the owner. The delegate is then cleared because the field is
    // shared and may outlive the cell.
    if (m_valueTextField->isFirstResponder())
        m_valueTextField->resignFirstResponder();
    m_valueTextField->setDelegate(nullptr);
}

void HXEditableRecommendedValueTableViewCell::layoutSubviews()
{
    // The base layout runs first, since the caption's x, y and height are taken from it. Each
    // later frame starts from the right edge of the one before: with a caption at x 10 and the
    // default widths, the box spans 75 to 175, the text field 85 to 165, and the unit starts at
    // 180.
    UI::TableViewCell::layoutSubviews();
    auto& caption = textLabel();
    UI::Rect frame = caption.frame();
    caption.setFrame({ frame.x(), frame.y(), m_labelWidth, frame.height() });
    UI::Rect box { caption.frame().maxX() + 5, 6, m_valueWidth, contentView().bounds().height() - 12 };
    m_valueBackgroundImageView->setFrame(box);
    m_valueTextField->setFrame({ box.x() + 10, box.y(), box.width() - 20, box.height() });
    UI::Rect unit = m_dimensionLabel->frame();
    m_dimensionLabel->setFrame({ box.maxX() + 5, unit.y(), m_dimensionWidth + 1, unit.height() });
    UI::Rect recommended = m_recommendedLabel->frame();
    m_recommendedLabel->setFrame({ m_dimensionLabel->frame().maxX() + 5, recommended.y(), m_recommendedWidth, recommended.height() });
}

void HXEditableRecommendedValueTableViewCell::textFieldDidBeginEditing(UI::TextField& field)
{
    if (!field.isSecureTextEntry())
        field.setText(HXValueCellSupport::trimmedForEditing(field.text(), false, false));
    if (m_delegate)
        m_delegate->didBeginEditingInEditableRecommendedValueTableViewCell(*this);
}

void HXEditableRecommendedValueTableViewCell::textFieldDidEndEditing(UI::TextField&)
{
    if (m_delegate)
        m_delegate->didEndEditingInEditableRecommendedValueTableViewCell(*this);
}

bool HXEditableRecommendedValueTableViewCell::shouldChangeCharactersInRange(UI::TextField&, UI::TextRange, std::string const& replacement)
{
    // Only the inserted text is judged; its position and the text already in the field play no
    // part.
    return HXValueCellSupport::acceptsReplacement(m_validCharacterSet, replacement);
}

bool HXEditableRecommendedValueTableViewCell::textFieldShouldReturn(UI::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
