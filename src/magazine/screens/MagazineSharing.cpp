/*
 * Keeps the one installed sharing client in a process-wide slot, empty until install fills it.
 */
#include "MagazineSharing.h"

static std::shared_ptr<MagazineSharing>& installed()
{
    // Never deleted, so the slot outlives static objects destroyed at exit.
    static auto* s_sharing = new std::shared_ptr<MagazineSharing>;
    return *s_sharing;
}

MagazineSharing* MagazineSharing::shared()
{
    return installed().get();
}

void MagazineSharing::install(std::shared_ptr<MagazineSharing> sharing)
{
    installed() = std::move(sharing);
}
