/*
 * Narrows the value label after the base layout so that it ends 5 points before its container
 * does.
 */
#include "ProgramFormValueCell.h"

#include <algorithm>

void ProgramFormValueCell::layoutSubviews()
{
    HXValueTableViewCell::layoutSubviews();
    auto* value = detailTextLabel();
    if (!value || !value->superview())
        return;
    UI::Rect frame = value->frame();
    double limit = value->superview()->bounds().width() - 5;
    // In a container 300 wide, a label at x 250 keeps at most 45; one starting past 295 gets zero.
    frame.size.width = std::max(0.0, std::min(frame.width(), limit - frame.x()));
    value->setFrame(frame);
}
