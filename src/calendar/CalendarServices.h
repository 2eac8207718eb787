#pragma once

#include <memory>
#include <string>

class CalendarControllerDeelgate;

// What the calendar asks of the social network: a post of the quote of the day. The application
// installs the social client's answer at start; without it nothing is posted.
class CalendarServices {
public:
    virtual ~CalendarServices() = default;

    static CalendarServices& shared();
    // nullptr puts the neutral default back.
    static void install(std::shared_ptr<CalendarServices> services);

    // Opens the post form with the message, the application's name and description; the calendar's
    // owner is the form's parent screen and its delegate, and on the tablet the form opens in a
    // popover over it.
    virtual void streamPublishWithMessage(std::string const& message, std::string const& name, std::string const& description,
        CalendarControllerDeelgate* parentController, bool shouldCreatePopover);
};
