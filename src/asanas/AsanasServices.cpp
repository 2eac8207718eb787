/*
 * Holds one process-wide service object: shared() makes the neutral default whenever the slot is
 * empty, and install() swaps the held object or empties the slot.
 */
#include "AsanasServices.h"

namespace {
std::shared_ptr<AsanasServices>& slot()
{
    static auto* services = new std::shared_ptr<AsanasServices>;
    return *services;
}
}

AsanasServices& AsanasServices::shared()
{
    auto& services = slot();
    if (!services)
        services = std::make_shared<AsanasServices>();
    return *services;
}

void AsanasServices::install(std::shared_ptr<AsanasServices> services)
{
    slot() = std::move(services);
}

void AsanasServices::postToTimelineAsanaCreate(std::shared_ptr<Asana> const&) { }
