#include "TapSoundPlayer.h"

static std::shared_ptr<TapSoundPlayer>& slot()
{
    static std::shared_ptr<TapSoundPlayer> player;
    return player;
}

void TapSoundPlayer::install(std::shared_ptr<TapSoundPlayer> player)
{
    slot() = std::move(player);
}

std::shared_ptr<TapSoundPlayer> TapSoundPlayer::installed()
{
    return slot();
}

void TapSoundPlayer::playInstalledTap()
{
    // Held for the call, so a player that uninstalls itself while playing stays alive.
    if (auto player = slot())
        player->playTap();
}
