#include "Reachability.h"

#include <foundation/NotificationCenter.h>

namespace Net {

Reachability& Reachability::shared()
{
    static Reachability s_reachability;
    return s_reachability;
}

void Reachability::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Foundation::NotificationCenter::defaultCenter().post(ChangedNotification, this);
}

}
