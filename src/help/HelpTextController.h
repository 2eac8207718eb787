#pragma once

#include <screens/BaseController.h>
#include <ui/ScrollView.h>
#include <ui/WebView.h>

// One help topic: its text in the help page style, as tall as it needs inside a scroll view. The page
// itself takes no touches, so its links do nothing.
class HelpTextController : public BaseController, public UI::WebViewDelegate {
public:
    HelpTextController();
    ~HelpTextController() override;
    std::string className() const override { return "HelpTextController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void loadText(std::string const& text, std::string const& title);
    void webViewDidFinishLoad(UI::WebView& webView) override;

    // The page: a fixed style around the topic's HTML fragment.
    static std::string pageForText(std::string const& text);
    std::string const& text() const { return m_text; }
    std::shared_ptr<UI::ScrollView> const& scrollView() const { return m_scrollView; }
    std::shared_ptr<UI::WebView> const& webView() const { return m_webView; }

private:
    std::string m_text;
    std::shared_ptr<UI::ScrollView> m_scrollView;
    std::shared_ptr<UI::WebView> m_webView;
};
