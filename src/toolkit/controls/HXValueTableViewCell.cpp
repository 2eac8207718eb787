#include "HXValueTableViewCell.h"

#include <algorithm>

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
    auto content = caption.superview() ? caption.superview()->bounds() : bounds();
    caption.setFrame({ caption.frame().x(), 4, m_labelWidth, content.height() - 8 });
    // The value never runs on under the accessory button: where the row is narrower than the two
    // widths ask, the value ends at the content's edge.
    double x = caption.frame().maxX() + 5;
    if (auto* value = detailTextLabel())
        value->setFrame({ x, caption.frame().y(), std::clamp(content.maxX() - x, 0.0, m_valueWidth), caption.frame().height() });
}
