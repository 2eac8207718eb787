#pragma once

#include <memory>

// Where the base screens send their tap sound. The application's audio player installs itself here
// once it exists; until then (and in tests that do not install one) a tap is silent.
class TapSoundPlayer {
public:
    virtual ~TapSoundPlayer() = default;
    // Plays the short tap sound; the player decides whether the user's option lets it sound.
    virtual void playTap() = 0;

    static void install(std::shared_ptr<TapSoundPlayer> player);
    static std::shared_ptr<TapSoundPlayer> installed();
    // The installed player's tap, or nothing.
    static void playInstalledTap();
};
