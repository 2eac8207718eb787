#include "EditPoseCell.h"

#include <helpers/TypedNumber.h>

EditPoseCell::EditPoseCell(std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Default, std::move(reuseIdentifier))
{
    m_selectedBackground = std::make_shared<UI::ImageView>(UI::Image::imageNamed("myprograms_cell_selection.png"));
    m_selectedBackground->setContentMode(UI::View::ContentMode::Bottom);
    m_selectedBackground->setBackgroundColor(UI::Color::clear());
    setSelectedBackgroundView(m_selectedBackground);

    auto& content = contentView();
    m_thumbImageView = std::make_shared<UI::ImageView>(UI::Rect { 6, 0, 64, 64 });
    m_thumbImageView->setContentMode(UI::View::ContentMode::ScaleAspectFit);
    m_thumbImageView->setBackgroundColor(UI::Color::clear());
    content.addSubview(m_thumbImageView);

    // While editing, the delete control and the grip leave the name about 100 points: a longer name
    // takes two smaller lines in the room above the value instead of being cut.
    m_sanskritNameLabel = std::make_shared<UI::Label>(UI::Rect { 70, 3, content.bounds().size.width - 80, 26 });
    m_sanskritNameLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_sanskritNameLabel->setBackgroundColor(UI::Color::clear());
    m_sanskritNameLabel->setFont(UI::Font::boldSystemFont(13));
    m_sanskritNameLabel->setTextColor(UI::Color::rgb255(102, 47, 141));
    m_sanskritNameLabel->setNumberOfLines(2);
    m_sanskritNameLabel->setAdjustsFontSizeToFitWidth(true);
    m_sanskritNameLabel->setMinimumFontSize(10);
    // The row keeps two short lines for the name beside the value: a longer own asana's name ends
    // in "..." (the pose list beside and the information view show it whole).
    m_sanskritNameLabel->setTextCutAllowed(true);
    content.addSubview(m_sanskritNameLabel);

    UI::Rect value { 70, 30, 64, 30 };
    m_durationLabel = std::make_shared<UI::Label>(value);
    m_durationLabel->setBackgroundColor(UI::Color::clear());
    m_durationLabel->setFont(UI::Font::systemFont(14));
    m_durationLabel->setTextColor(UI::Color::rgb255(70, 70, 70));
    m_durationLabel->setTextAlignment(UI::TextAlignment::Right);
    content.addSubview(m_durationLabel);

    m_durationTextField = std::make_shared<UI::TextField>(value);
    m_durationTextField->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    m_durationTextField->setContentVerticalAlignment(UI::Control::ContentVerticalAlignment::Center);
    m_durationTextField->setTextColor(UI::Color::rgb255(70, 70, 70));
    m_durationTextField->setFont(UI::Font::systemFont(14));
    m_durationTextField->setDelegate(this);
    m_durationTextField->setKeyboardType(UI::TextField::KeyboardType::NumberPad);
    m_durationTextField->setReturnKeyType(UI::TextField::ReturnKeyType::Done);
    content.addSubview(m_durationTextField);

    m_dimensionLabel = std::make_shared<UI::Label>(UI::Rect { 138, 30, 40, 30 });
    m_dimensionLabel->setBackgroundColor(UI::Color::clear());
    m_dimensionLabel->setFont(UI::Font::systemFont(14));
    m_dimensionLabel->setTextColor(UI::Color::rgb255(70, 70, 70));
    m_dimensionLabel->setText("sec");
    m_dimensionLabel->setAdjustsFontSizeToFitWidth(true);
    m_dimensionLabel->setMinimumFontSize(10);
    content.addSubview(m_dimensionLabel);

    setEditing(false);
}

void EditPoseCell::setDuration(std::optional<int64_t> duration)
{
    if (duration == m_duration)
        return;
    m_duration = duration;
    std::string text = duration ? std::to_string(*duration) : std::string();
    m_durationTextField->setText(text);
    m_durationLabel->setText(text);
}

void EditPoseCell::setEditing(bool editing, bool animated)
{
    UI::TableViewCell::setEditing(editing, animated);
    m_durationTextField->setHidden(!editing);
    m_durationLabel->setHidden(editing);
}

void EditPoseCell::endValueEditing()
{
    m_durationTextField->resignFirstResponder();
}

void EditPoseCell::keepBackgroundOpaque()
{
    for (auto const& view : subviews()) {
        if (view.get() != contentViewPointer().get() && view.get() != m_selectedBackground.get())
            view->setAlpha(1.0);
    }
}

void EditPoseCell::setSelected(bool selected, bool animated)
{
    UI::TableViewCell::setSelected(selected, animated);
    keepBackgroundOpaque();
}

void EditPoseCell::setHighlighted(bool highlighted, bool animated)
{
    UI::TableViewCell::setHighlighted(highlighted, animated);
    keepBackgroundOpaque();
}

void EditPoseCell::layoutSubviews()
{
    // The base lays the content view out; the labels keep the frames they were made with.
    UI::TableViewCell::layoutSubviews();
}

void EditPoseCell::textFieldDidBeginEditing(UI::TextField&)
{
    if (m_delegate)
        m_delegate->didBeginDurationEditingInCell(*this);
}

void EditPoseCell::textFieldDidEndEditing(UI::TextField&)
{
    // The delegate reads the typed text whole and shows what the step then holds, in the field too
    // when that is the number the row held before.
    m_duration.reset();
    if (m_delegate)
        m_delegate->didEndDurationEditingInCell(*this);
}

bool EditPoseCell::textFieldShouldReturn(UI::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

bool EditPoseCell::shouldChangeCharactersInRange(UI::TextField& field, UI::TextRange range, std::string const& replacement)
{
    // Seconds and breaths are whole: a digit of any script, one script in the field.
    return TypedNumber::acceptsChange(TypedNumber::Form::Whole, field.text(), range.location, range.length, replacement);
}
