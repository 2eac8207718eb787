/*
 * Hands out the single shared instance, built on the first call.
 */
#include "HXEthernetInfo.h"

HXEthernetInfo& HXEthernetInfo::ethernetInfo()
{
    static HXEthernetInfo info;
    return info;
}
