#include "HXValueTableViewCell.h"

HXValueTableViewCell::HXValueTableViewCell(std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Value1, std::move(reuseIdentifier))
{
    setBackgroundColor(UI::Color::white());
    textLabel().setAutoresizingMask(UI::View::FlexibleHeight);
    // A caption longer than its width ("Единицы измерения") takes the row's second line, then shrinks.
    textLabel().setNumberOfLines(2);
    textLabel().setLineBreakMode(UI::LineBreakMode::WordWrap);
    textLabel().setAdjustsFontSizeToFitWidth(true);
    textLabel().setMinimumFontSize(11);
    auto normal = UI::Image::imageNamed("cell_accessory_normal.png");
    auto accessory = UI::Button::buttonWithType(UI::Button::Type::Custom);
    accessory->setFrame({ 0, 0, normal ? normal->size().width : 0, normal ? normal->size().height : 0 });
    accessory->setBackgroundImage(normal, UI::Control::Normal);
    accessory->setBackgroundImage(UI::Image::imageNamed("cell_accessory_highlighted.png"), UI::Control::Highlighted);
    setAccessoryView(accessory);
}

void HXValueTableViewCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    auto& caption = textLabel();
    double superHeight = caption.superview() ? caption.superview()->bounds().height() : bounds().height();
    caption.setFrame({ caption.frame().x(), 4, m_labelWidth, superHeight - 8 });
    if (auto* value = detailTextLabel())
        value->setFrame({ caption.frame().maxX() + 5, caption.frame().y(), m_valueWidth, caption.frame().height() });
}
