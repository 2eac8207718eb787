/*
 * Makes the picker in the constructor, so its date and mode can be set before the view loads. The
 * content view must therefore exist once the base constructor has run.
 */
#include "HXDatePickerScreen.h"

#include <foundation/DeviceInfo.h>
#include <ui/SystemWords.h>

HXDatePickerScreen::HXDatePickerScreen()
{
    m_datePicker = std::make_shared<UI::DatePicker>(UI::Rect { 0, 0, 320, 216 });
    contentView()->addSubview(m_datePicker);
    // In an iPad popover the screen takes the picker's size, 320 by 216.
    if (Foundation::DeviceInfo::isPad())
        setContentSizeForViewInPopover(m_datePicker->frame().size);
}

void HXDatePickerScreen::loadView()
{
    HXViewController::loadView();
    addRightStandardNavigationButtonWithText(UI::SystemWords::text("Done"));
    addLeftStandardNavigationButtonWithText(UI::SystemWords::text("Cancel"));
}
