/*
 * Lets the base class lay out the row first, then replaces only the caption's x, keeping its size.
 */
#include "ProfileValueCell.h"

#include <controls/HXEditableValueTableViewCell.h>

void ProfileValueCell::layoutSubviews()
{
    HXValueTableViewCell::layoutSubviews();
    auto& caption = textLabel();
    UI::Rect frame = caption.frame();
    frame.origin.x = HXEditableValueTableViewCell::AutoSizedCaptionX;
    caption.setFrame(frame);
}
