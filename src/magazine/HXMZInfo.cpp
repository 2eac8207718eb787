/*
 * Looks up the stored version number that the feed request carries; anything missing counts as 0.
 */
#include "HXMZInfo.h"

#include "HXMZManager.h"

int64_t HXMZInfo::version()
{
    auto found = HXMZManager::manager().dbManager().objectsWithName(EntityName);
    if (!found || found->empty())
        return 0;
    auto info = std::dynamic_pointer_cast<HXMZInfo>(found->front());
    return info ? info->versionValue().value_or(0) : 0;
}
