#pragma once

#include "AsanaBriefInfoView.h"

#include <loading/BaseLoadingController.h>

#include <memory>
#include <string>

class Asana;

// The popover about the current slot's asana: names, description and its spoken description, fetched
// quietly when the popover opens or in the foreground when asked for before it has arrived.
class AsanaInfoController : public BaseLoadingController, public AsanaBriefInfoViewDelegate {
public:
    AsanaInfoController(std::shared_ptr<Asana> asana, bool hideVoice);
    std::string className() const override { return "AsanaInfoController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void downloadVoiceWithLocalPath(std::string const& localPath, std::string const& serverPath, bool inForeground);
    void updateVoicePlayer();
    void startAudio();
    void updateVolume();
    void didTouchMuteButtonInAsanaBriefInfo(AsanaBriefInfoView& view) override;

    AsanaBriefInfoView& asanaInfoView() const { return *m_asanaInfoView; }
    bool voiceReady() const { return m_voiceReady; }

private:
    std::weak_ptr<AsanaInfoController> weakSelf();

    std::shared_ptr<AsanaBriefInfoView> m_asanaInfoView;
    std::shared_ptr<Asana> m_asana;
    bool m_hideVoice { false };
    bool m_voiceReady { false };
    bool m_started { false };
};
