/*
 * Shows an HTML fragment in a web view that lies inside a native scroll view. loadText wraps the
 * fragment in the page template and starts loading; when the load ends, webViewDidFinishLoad asks
 * the page for its height and sizes both views to it. The web view ignores touches, so the scroll
 * view does the scrolling.
 */
#include "HelpTextController.h"

#include "HelpPageSupport.h"

#include <foundation/Formatter.h>
#include <ui/Color.h>

namespace {

// The fragment replaces %@. The transparent body, with the clear, non-opaque web view, lets the
// popover background show through.
constexpr char const* PageTemplate = "<html><head><style type=\"text/css\">"
                                     "body { margin: 0px; padding: 10px; background-color: transparent; font-size: 15px; "
                                     "font-family: Helvetica; color: white; }"
                                     "h4 { font-size: 18px; font-family: Helvetica; font-weight: bold; color: #f6951a; }"
                                     "h5 { font-size: 16px; font-family: Helvetica; font-weight: bold; color: #f6951a; }"
                                     "</style></head><body>%@</body></html>";

}

HelpTextController::HelpTextController()
{
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
    m_scrollView = std::make_shared<UI::ScrollView>();
    m_scrollView->setShowsVerticalScrollIndicator(true);
    m_webView = std::make_shared<UI::WebView>();
    m_webView->setBackgroundColor(UI::Color::clear());
    m_webView->setOpaque(false);
    m_webView->setUserInteractionEnabled(false);
    m_webView->setDelegate(this);
}

HelpTextController::~HelpTextController()
{
    // The web view is shared and may outlive this controller, so the delegate is cleared before
    // loading stops; no late callback can then reach a destroyed object.
    m_webView->setDelegate(nullptr);
    m_webView->stopLoading();
}

void HelpTextController::loadView()
{
    BaseController::loadView();
    view()->addSubview(m_scrollView);
    m_scrollView->addSubview(m_webView);
}

void HelpTextController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    m_scrollView->setFrame(view()->bounds());
    m_webView->setFrame({ 0, 0, m_scrollView->frame().size.width, 0 });
}

std::string HelpTextController::pageForText(std::string const& text)
{
    return Foundation::Formatter::format(PageTemplate, text);
}

void HelpTextController::loadText(std::string const& text, std::string const& title)
{
    m_text = text;
    setTitle(title);
    m_webView->setFrame({});
    m_webView->loadHTMLString(pageForText(text));
}

void HelpTextController::webViewDidFinishLoad(UI::WebView& webView)
{
    auto height = HelpPageSupport::pageHeight(webView);
    if (!height)
        return;
    UI::Rect bounds = m_scrollView->bounds();
    // The width comes from the scroll view and the height from the page: bounds 320 wide and a
    // page of 412 give 320 by 412. The content size has the same width, so the text scrolls
    // vertically only.
    m_webView->setFrame({ bounds.origin.x, bounds.origin.y, bounds.size.width, *height });
    m_scrollView->setContentSize({ bounds.size.width, *height });
}
