#pragma once

#include <controls/HXValueTableViewCell.h>

// A profile form's row that opens a picker (gender, measuring system): its caption begins where the
// typed rows' captions do, so that every caption of the form stands on one line.
class ProfileValueCell final : public HXValueTableViewCell {
public:
    using HXValueTableViewCell::HXValueTableViewCell;
    void layoutSubviews() override;
};
