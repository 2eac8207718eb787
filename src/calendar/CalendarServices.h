#pragma once

#include <memory>
#include <string>
#include <vector>

class CalendarControllerDeelgate;

// What the calendar asks of the social network: a post of the quote of the day. The application
// installs the social client's answer; until then the default records each call, so the calendar
// can be used and tested on its own.
class CalendarServices {
public:
    virtual ~CalendarServices() = default;

    static CalendarServices& shared();
    // nullptr puts the recording default back.
    static void install(std::shared_ptr<CalendarServices> services);

    // Opens the post form with the message, the application's name and description; the calendar's
    // owner is the form's parent screen and its delegate, and on the tablet the form opens in a
    // popover over it.
    virtual void streamPublishWithMessage(std::string const& message, std::string const& name, std::string const& description,
        CalendarControllerDeelgate* parentController, bool shouldCreatePopover);

    // Every call in order.
    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

protected:
    void record(std::string call) { m_calls.push_back(std::move(call)); }

private:
    std::vector<std::string> m_calls;
};
