#pragma once

#include <foundation/Value.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <memory>
#include <optional>
#include <string>

namespace Foundation {
class Timer;
}
namespace UI {
class Button;
class ViewController;
}

// A banner slot whose source and duration the services server decides, banner after banner. The
// system banner service, the ad-mediation network and the display-ad network do not exist here:
// whenever the server names one of them the slot shows the custom banner, whose pictures and link
// the server supplies and the view keeps in a cache.
class HXAdsNetworkView : public UI::View {
public:
    enum NetworkType { NoneType = 0, IAdType = 1, MediationType = 2, CustomType = 3, DisplayAdType = 4 };
    static constexpr int kDefaultDuration = 30;
    static constexpr char const* kMediationName = "mediation";
    static constexpr char const* kDisplayAdName = "displayad";

    explicit HXAdsNetworkView(UI::Rect frame = {});
    ~HXAdsNetworkView() override;
    std::string className() const override { return "HXAdsNetworkView"; }

    void next();
    void pause();
    void resume();
    virtual void layoutPortrait();
    virtual void layoutLandscape();
    static void registerNetworks();

    // Subclass hooks.
    virtual std::string platform() const;
    virtual int requestOrientation() const { return 1; }
    virtual std::optional<std::string> mediationAppId() const { return std::nullopt; }
    virtual std::optional<std::string> displayAdPublisherKey() const { return std::nullopt; }
    virtual UI::Size displayAdBannerSizeForOrientation(int) const { return {}; }
    virtual UI::ImageRef defaultBannerPortraitImage() const { return nullptr; }
    virtual UI::ImageRef defaultBannerLandscapeImage() const { return nullptr; }
    virtual std::optional<std::string> defaultBannerLink() const { return std::nullopt; }

    // The request (worker thread) and its hand-over (main thread).
    std::string requestAddress() const;
    std::optional<Foundation::Dictionary> loadNextBannerInfo() const;
    static std::optional<Foundation::Dictionary> loadBannerInfo(std::string const& address, int requestOrientation);
    void nextBannerInfoDidLoad(std::optional<Foundation::Dictionary> answer);
    // A dictionary whose "status" is 200, else nothing.
    static std::optional<Foundation::Dictionary> parseAnswer(std::string_view body);
    // Stores the picture under a digest of its address; the stored file's name, or nothing.
    static std::optional<std::string> imageNameWithURL(std::string const& url);
    // The banner's duration from the answer: a number below 1 counts as the default.
    static int durationFrom(Foundation::Value const& value);

    void updateBanner();
    void updateOrientation();
    void showBannerPicture(UI::ImageRef const& image);
    // The stored picture of the banner service's answer under `key`, when its name is one this
    // view gave it.
    static std::optional<std::string> storedPicturePath(std::optional<Foundation::Dictionary> const& info, char const* key);
    void timerFire();
    void showCustomBanner();
    void customBannerTouched();

    std::optional<Foundation::Dictionary> customBannerInfo() const;
    UI::ImageRef customBannerPortraitImage() const;
    UI::ImageRef customBannerLandscapeImage() const;
    std::optional<std::string> customBannerLink() const;
    std::shared_ptr<UI::Button> const& customBanner();

    static std::string currentLocale();
    static std::string pictureFolder();
    static std::string customInfoKey();

    int orientation() const { return m_orientation; }
    int currentNetworkType() const { return m_currentNetworkType; }
    int duration() const { return m_duration; }
    bool nextBannerLoading() const { return m_nextBannerLoading; }
    bool hasPendingTick() const { return m_timer != nullptr; }
    std::shared_ptr<UI::View> const& bannerView() const { return m_bannerView; }
    UI::ViewController* rootViewController() const { return m_rootViewController; }
    void setRootViewController(UI::ViewController* controller) { m_rootViewController = controller; }

protected:
    int m_orientation { 1 };
    // Counts the banner pictures asked for, so that only the last one asked is shown.
    uint64_t m_bannerPicturesAsked { 0 };

private:
    void scheduleTick();
    void cancelTick();
    int m_currentNetworkType { NoneType };
    int m_duration { 0 };
    bool m_nextBannerLoading { false };
    std::shared_ptr<Foundation::Timer> m_timer;
    std::shared_ptr<UI::View> m_bannerView;
    UI::ViewController* m_rootViewController { nullptr };
    std::shared_ptr<UI::Button> m_customBanner;
};
