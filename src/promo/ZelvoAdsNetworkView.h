/*
 * Declares a banner view that overrides the base's layout steps and the values it uses for ads,
 * adding one picture of its own.
 */
#pragma once

#include "HXAdsNetworkView.h"

namespace UI {
class ImageView;
}

// The application's banner slot: both pictures, the tablet's sizes, and the empty-slot artwork
// under the banner.
class ZelvoAdsNetworkView : public HXAdsNetworkView {
public:
    explicit ZelvoAdsNetworkView(UI::Rect frame = {});
    std::string className() const override { return "ZelvoAdsNetworkView"; }

    void setFrame(UI::Rect frame) override;
    void layoutPortrait() override;
    void layoutLandscape() override;

    // A fixed answer, whatever device the application runs on.
    std::string platform() const override { return "iPad1,1"; }
    int requestOrientation() const override { return 0; }
    std::optional<std::string> displayAdPublisherKey() const override;
    UI::Size displayAdBannerSizeForOrientation(int orientation) const override;
    UI::ImageRef defaultBannerPortraitImage() const override;
    UI::ImageRef defaultBannerLandscapeImage() const override;
    std::optional<std::string> defaultBannerLink() const override;

    std::shared_ptr<UI::ImageView> const& backgroundImageView() const { return m_backgroundImageView; }

private:
    // Null while the base constructor runs; the constructor body fills it, and the frame and
    // layout overrides test it before use.
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
};
