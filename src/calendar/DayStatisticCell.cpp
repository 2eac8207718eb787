#include "DayStatisticCell.h"

#include <ui/Font.h>

#include <algorithm>
#include <cmath>

DayStatisticCell::DayStatisticCell(std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Value1, std::move(reuseIdentifier))
{
    setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    textLabel().setFont(UI::Font::boldSystemFont(16));
    textLabel().setTextColor(UI::Color::rgb255(102, 47, 141));
    // A program's name (a long ready-made name in German, a user's own name) takes a second line and
    // then shrinks rather than losing its end.
    textLabel().setNumberOfLines(2);
    textLabel().setLineBreakMode(UI::LineBreakMode::WordWrap);
    textLabel().setAdjustsFontSizeToFitWidth(true);
    textLabel().setMinimumFontSize(11);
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
    // The title has 180 points, or what the value's text leaves of the row when that is more.
    double valueWidth = 0;
    if (auto* detail = detailTextLabel())
        valueWidth = std::min(std::ceil(detail->font().sizeOfText(detail->text()).width), content.width() / 2);
    double titleWidth = std::max(180.0, content.width() - 10 - 5 - valueWidth - 5);
    textLabel().setFrame({ 10, 0, titleWidth, height });
    if (auto* detail = detailTextLabel()) {
        double left = textLabel().frame().maxX();
        detail->setFrame({ left, 0, std::max(0.0, content.width() - 5 - left), height });
    }
}
