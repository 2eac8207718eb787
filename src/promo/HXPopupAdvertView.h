#pragma once

#include <ui/View.h>
#include <ui/WebView.h>

#include <foundation/NotificationCenter.h>

#include <memory>
#include <string>

namespace UI {
class Button;
}
class HXPopupAdvertView;

class HXPopupAdvertViewDelegate {
public:
    virtual ~HXPopupAdvertViewDelegate() = default;
    virtual void popupAdvertClosed(HXPopupAdvertView& view) = 0;
};

// A pop-up page in a web view with a close button, floating over the window. The page comes from
// outside: it runs no script, reads no local file and loads nothing remote; a tapped link opens
// outside the application (http and https only) and closes the pop-up.
class HXPopupAdvertView : public UI::View, public UI::WebViewDelegate {
public:
    HXPopupAdvertView(std::string htmlCode, HXPopupAdvertViewDelegate* delegate);
    ~HXPopupAdvertView() override;
    std::string className() const override { return "HXPopupAdvertView"; }

    void show();
    void dismiss(bool animated);
    void closeTap();
    void load();
    void sizeToFitOrientation(bool rotate);
    double transformForOrientation() const;
    bool shouldRotateToOrientation(UI::InterfaceOrientation orientation) const;
    void updateWebOrientation();
    void deviceOrientationDidChange();

    bool shouldStartLoadWithRequest(UI::WebView& webView, std::string const& url, NavigationType type) override;

    HXPopupAdvertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXPopupAdvertViewDelegate* delegate) { m_delegate = delegate; }
    std::string const& htmlCode() const { return m_htmlCode; }
    UI::InterfaceOrientation orientation() const { return m_orientation; }
    std::shared_ptr<UI::Button> const& closeButton() const { return m_closeButton; }
    std::shared_ptr<UI::WebView> const& webView() const { return m_webView; }

    // Share of the application frame the pop-up covers: 0.6 on a tablet, all of it elsewhere.
    static double sizeFactor();

private:
    HXPopupAdvertViewDelegate* m_delegate { nullptr };
    std::string m_htmlCode;
    UI::InterfaceOrientation m_orientation { UI::InterfaceOrientation::Portrait };
    std::shared_ptr<UI::Button> m_closeButton;
    std::shared_ptr<UI::WebView> m_webView;
    Foundation::ObserverToken m_observer;
    bool m_closing { false };
};
