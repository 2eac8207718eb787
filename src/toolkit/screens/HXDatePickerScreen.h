#pragma once

#include "HXViewController.h"

#include <ui/DatePicker.h>

// What the two date-picker screens share: a 320 x 216 picker on the toolkit base screen with Done
// and Cancel; the subclass reports to its own delegate.
class HXDatePickerScreen : public HXViewController {
public:
    HXDatePickerScreen();
    void loadView() override;

    std::shared_ptr<UI::DatePicker> const& picker() const { return m_datePicker; }
    void setStartDate(Foundation::Date date) { m_datePicker->setDate(date, false); }
    void setTimeMode() { m_datePicker->setDatePickerMode(UI::DatePicker::Mode::Time); }

private:
    std::shared_ptr<UI::DatePicker> m_datePicker;
};
