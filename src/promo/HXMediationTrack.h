#pragma once

// The ad-mediation network's registration call; its request is empty.
class HXMediationTrack {
public:
    static void registerApp() { HXMediationTrack().sendRegisterRequest(); }
    void sendRegisterRequest() { }
};
