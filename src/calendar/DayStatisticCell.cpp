#include "DayStatisticCell.h"

#include <ui/Font.h>

#include <algorithm>

DayStatisticCell::DayStatisticCell(std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Value1, std::move(reuseIdentifier))
{
    setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    textLabel().setFont(UI::Font::boldSystemFont(16));
    textLabel().setTextColor(UI::Color::rgb255(102, 47, 141));
    textLabel().setAdjustsFontSizeToFitWidth(false);
    if (auto* detail = detailTextLabel()) {
        detail->setFont(UI::Font::systemFont(14));
        detail->setTextColor(UI::Color::rgb255(70, 70, 70));
    }
}

void DayStatisticCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    auto content = contentView().bounds();
    double height = std::max(0.0, content.height() - 1);
    textLabel().setFrame({ 10, 0, 180, height });
    if (auto* detail = detailTextLabel()) {
        double left = textLabel().frame().maxX();
        detail->setFrame({ left, 0, std::max(0.0, content.width() - 5 - left), height });
    }
}
