#pragma once

#include <screens/BaseController.h>
#include <ui/ScrollView.h>
#include <ui/WebView.h>

// The credits: the bundle's "credits.html", as tall as it needs inside a scroll view. A tapped web
// link opens in the desktop's browser and the page stays as it is.
class CreditsController : public BaseController, public UI::WebViewDelegate {
public:
    CreditsController();
    ~CreditsController() override;
    std::string className() const override { return "CreditsController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void webViewDidFinishLoad(UI::WebView& webView) override;
    bool shouldStartLoadWithRequest(UI::WebView& webView, std::string const& url, UI::WebViewDelegate::NavigationType type) override;

    std::shared_ptr<UI::ScrollView> const& scrollView() const { return m_scrollView; }
    std::shared_ptr<UI::WebView> const& webView() const { return m_webView; }

private:
    std::shared_ptr<UI::ScrollView> m_scrollView;
    std::shared_ptr<UI::WebView> m_webView;
};
