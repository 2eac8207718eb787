/*
 * Lets a flag in the user defaults decide whether report() is called.
 */
#include "HXSponsormob.h"

#include <foundation/UserDefaults.h>

bool HXSponsormob::reportIfNeeded()
{
    if (Foundation::UserDefaults::standard().boolean(HXSponsormobIsReportedKey))
        return false;
    report();
    return true;
}
