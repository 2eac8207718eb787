#pragma once

// The owner of the calendar: the main menu, which shows it in a popover.
class CalendarControllerDeelgate {
public:
    virtual ~CalendarControllerDeelgate() = default;
    // Closes the popover that holds the calendar.
    virtual void shouldDismissCalendarPopover() = 0;
};
