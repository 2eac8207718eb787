#pragma once

#include <ui/TableViewCell.h>

// A row of the day list: a title at the left (bold, purple) and its value at the right.
class DayStatisticCell : public UI::TableViewCell {
public:
    explicit DayStatisticCell(std::string reuseIdentifier);
    std::string className() const override { return "DayStatisticCell"; }

    void layoutSubviews() override;
};
