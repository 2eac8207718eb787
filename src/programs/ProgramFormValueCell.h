#pragma once

#include <controls/HXValueTableViewCell.h>

// The request form's read-only row: the toolkit's value cell whose value always ends inside the row,
// before its accessory, whatever widths the form gives it.
class ProgramFormValueCell : public HXValueTableViewCell {
public:
    using HXValueTableViewCell::HXValueTableViewCell;
    std::string className() const override { return "ProgramFormValueCell"; }
    void layoutSubviews() override;
};
