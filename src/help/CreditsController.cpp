/*
 * Shows a bundled page inside a scroll view. The constructor starts the load, viewWillAppear gives
 * both views the size of the screen, and the end of the load stretches the web view to the page's
 * height, so that the outer scroll view does the scrolling. Clicked links are caught before the
 * web view follows them.
 */
#include "CreditsController.h"

#include "HelpPageSupport.h"

#include <foundation/Bundle.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <helpers/ExternalLink.h>
#include <ui/Color.h>

#include <cctype>

CreditsController::CreditsController()
{
    setTitle(Foundation::Strings::localized("Credits"));
    m_scrollView = std::make_shared<UI::ScrollView>();
    m_scrollView->setScrollEnabled(true);
    m_scrollView->setAutoresizingMask(UI::View::FlexibleSize);
    m_webView = std::make_shared<UI::WebView>();
    m_webView->setAutoresizingMask(UI::View::FlexibleSize);
    m_webView->setBackgroundColor(UI::Color::clear());
    m_webView->setOpaque(false);
    // Set before the load starts, so that its callbacks find a delegate.
    m_webView->setDelegate(this);
    // Relative links and pictures of the page are files of the bundle.
    if (auto path = Foundation::Bundle::pathForResource("credits", "html")) {
        if (auto html = Foundation::FileSystem::readText(*path))
            m_webView->loadHTMLString(*html, "file://" + Foundation::Paths::bundle() + "/");
    }
}

CreditsController::~CreditsController()
{
    // The web view is shared and may outlive this controller. Its delegate is cleared before the
    // load is stopped, so that no callback reaches an object being destroyed.
    m_webView->setDelegate(nullptr);
    m_webView->stopLoading();
}

void CreditsController::loadView()
{
    BaseController::loadView();
    view()->addSubview(m_scrollView);
    m_scrollView->addSubview(m_webView);
}

void CreditsController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    // The whole view: inside the navigation controller its frame starts below the bar.
    m_scrollView->setFrame(view()->bounds());
    m_webView->setFrame(view()->bounds());
}

void CreditsController::webViewDidFinishLoad(UI::WebView& webView)
{
    auto height = HelpPageSupport::pageHeight(webView);
    // With no height to go by, the sizes from viewWillAppear stay.
    if (!height)
        return;
    UI::Rect frame = m_webView->frame();
    // Leaves 20 points below the text: a page of 900 at origin 0 gives a frame and a content
    // height of 920.
    frame.size.height = *height + frame.origin.y + 20;
    m_webView->setFrame(frame);
    m_scrollView->setContentSize({ m_scrollView->frame().size.width, frame.maxY() });
}

bool CreditsController::shouldStartLoadWithRequest(UI::WebView&, std::string const& url, UI::WebViewDelegate::NavigationType type)
{
    if (type != UI::WebViewDelegate::NavigationType::LinkClicked)
        return true;
    // Only web addresses leave the application; the page never follows a link itself.
    auto scheme = url.substr(0, url.find(':'));
    // Schemes ignore case, so "HTTPS:" must match too. The cast is needed because tolower is
    // undefined for negative char values.
    for (auto& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http" || scheme == "https")
        ExternalLink::open(url);
    return false;
}
