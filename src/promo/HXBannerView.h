/*
 * Declares a page view that its owner fills, lays out and listens to. The owner hands over the
 * pictures and texts, calls the layout for the current orientation and receives link presses
 * through the delegate. The view shares ownership of its parts and pictures but not of the
 * delegate.
 */
#pragma once

#include <ui/View.h>

#include <memory>
#include <string>

namespace UI {
// Forward declarations are enough here because the members are shared pointers; code that uses the
// parts must include their headers.
class Button;
class Image;
class ImageView;
class Label;
class WebView;
}
class HXBannerView;

class HXBannerViewDelegate {
public:
    virtual ~HXBannerViewDelegate() = default;
    virtual void linkButtonTouchedInBannerView(HXBannerView&) { }
};

// One page of the other-apps screen: the advert's picture for the orientation, its title, its
// description (a label on the phone, the "hxads.html" page on the tablet) and a link button.
class HXBannerView : public UI::View {
public:
    HXBannerView();
    explicit HXBannerView(UI::Rect frame);
    std::string className() const override { return "HXBannerView"; }

    void layoutSubviews() override;
    // Call this or layoutLandscape again after changing a picture, as the picture setters do not
    // touch the image view.
    virtual void layoutPortrait();
    virtual void layoutLandscape();
    void setTitle(std::string const& title);
    void setDescription(std::string const& description);
    void linkButtonTouched();

    HXBannerViewDelegate* delegate() const { return m_delegate; }
    // The pointer is not owned: whoever sets it must clear it before the delegate is destroyed.
    void setDelegate(HXBannerViewDelegate* delegate) { m_delegate = delegate; }
    std::shared_ptr<UI::Image const> const& portraitImage() const { return m_portraitImage; }
    void setPortraitImage(std::shared_ptr<UI::Image const> image) { m_portraitImage = std::move(image); }
    std::shared_ptr<UI::Image const> const& landscapeImage() const { return m_landscapeImage; }
    void setLandscapeImage(std::shared_ptr<UI::Image const> image) { m_landscapeImage = std::move(image); }

    std::shared_ptr<UI::ImageView> const& backgroundImageView() const { return m_backgroundImageView; }
    std::shared_ptr<UI::ImageView> const& imageView() const { return m_imageView; }
    std::shared_ptr<UI::Button> const& linkButton() const { return m_linkButton; }
    std::shared_ptr<UI::Label> const& titleLabel() const { return m_titleLabel; }
    std::shared_ptr<UI::Label> const& descriptionLabel() const { return m_descriptionLabel; }
    std::shared_ptr<UI::WebView> const& webView() const { return m_webView; }

    // The tablet's description page: the template with the text, HTML-escaped, in place of "%@".
    static std::string descriptionPage(std::string const& templateText, std::string const& description);

private:
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::ImageView> m_imageView;
    std::shared_ptr<UI::Button> m_linkButton;
    std::shared_ptr<UI::Label> m_titleLabel;
    // Exactly one of this label and the web view below is set, the label on phones and the web
    // view on tablets, so check for null before using either.
    std::shared_ptr<UI::Label> m_descriptionLabel;
    std::shared_ptr<UI::WebView> m_webView;
    std::shared_ptr<UI::Image const> m_portraitImage;
    std::shared_ptr<UI::Image const> m_landscapeImage;
    HXBannerViewDelegate* m_delegate { nullptr };
};
