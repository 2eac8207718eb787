/*
 * Keeps the single instance the calendar posts through, creating one that posts nothing when none
 * is installed.
 */
#include "CalendarServices.h"

namespace {

std::shared_ptr<CalendarServices>& slot()
{
    static std::shared_ptr<CalendarServices> services;
    return services;
}

}

CalendarServices& CalendarServices::shared()
{
    auto& services = slot();
    if (!services)
        services = std::make_shared<CalendarServices>();
    return *services;
}

void CalendarServices::install(std::shared_ptr<CalendarServices> services)
{
    // A reference from shared() holds only until the next install, which may release its object.
    slot() = std::move(services);
}

void CalendarServices::streamPublishWithMessage(std::string const&, std::string const&, std::string const&, CalendarControllerDeelgate*, bool) { }
