#pragma once

#include <foundation/Value.h>

#include <functional>

namespace Foundation {

// Where the wall-clock time comes from. Date::now() asks here, so tests (and the run counter's
// half-hour rule, the calendar, logs) can be given any time without sleeping.
class DateSource {
public:
    static Date now();
    // Replaces the system clock; an empty function returns to it.
    static void setProvider(std::function<Date()> provider);
    // Convenience for tests: a fixed time until changed.
    static void setFixed(Date date);
    static void reset() { setProvider(nullptr); }
    static Date systemNow();
};

}
