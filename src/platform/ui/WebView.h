#pragma once

#include "ScriptCall.h"
#include "ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class Image;
class WebView;

class WebViewDelegate {
public:
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
    virtual ~WebViewDelegate() = default;
    // Asked before every load, a tapped link included; false keeps the page as it is.
    virtual bool shouldStartLoadWithRequest(WebView&, std::string const& /*url*/, NavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    virtual void didFailLoadWithError(WebView&, std::string const& /*error*/) { }
};

// An HTML page laid out and drawn with litehtml (our own user-agent stylesheet, pango text, cairo
// drawing). Pages come from a string with a base address or from a file:// address; other
// addresses go through the resource loader when one is set. No script of a page ever runs: the few
// scripts the application evaluates are answered natively ("document.body.offsetHeight", the
// title, and calls of the native functions its owner registered), every other script answers the
// empty text. Loads finish on a later run-loop turn.
class WebView : public ScrollView {
public:
    // Answers a call with its arguments; the result is the script's result text.
    using NativeFunction = std::function<std::string(std::vector<ScriptValue> const& arguments)>;

    explicit WebView(Rect frame = {});
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    void loadHTMLString(std::string html, std::string baseURL = {});
    void loadRequest(std::string url);
    void reload();
    void stopLoading();
    bool isLoading() const { return m_loading; }
    // The address of the page shown (its base address for a string).
    std::string const& url() const { return m_url; }
    std::string const& title() const { return m_title; }
    // Pages from outside: local resources are read only from regular files inside `folder` (none at
    // all when it is empty), stylesheets up to 8 MB each, and no resource loader is asked (see
    // setResourceFolder).
    void confineResources(std::string folder);

    std::string stringByEvaluatingJavaScriptFromString(std::string const& script);
    // Scripts that are exactly one call `name(literal, ...)` (see parseScriptCall) of a registered
    // name are answered by running the function natively with the call's arguments; a script that
    // is not such a call never reaches it. Registering a name again replaces its function; an empty
    // function removes the name. Registrations stay across loads.
    void setNativeFunction(std::string const& name, NativeFunction function);
    NativeFunction nativeFunction(std::string const& name) const;
    // The HTML text of the page last loaded (what reload shows again); empty before the first load.
    std::string const& pageSource() const { return m_lastHTML; }
    // Shows a document made from the HTML text in place of the current one, at once: the address,
    // the page source and the scroll position stay, the new document is laid out for the view's
    // width, no load starts and the delegate hears nothing, as when a page rewrites its own document.
    void replaceDocument(std::string const& html);
    // The laid-out page's height for the view's width; 0 before a page has loaded.
    int documentHeight() const;
    // The boxes of the elements a CSS selector matches, in document order and page coordinates, as
    // laid out for the view's width (an element clipped by its overflow has the box it clips to, what
    // it holds keeps its own); none before a page has loaded or for a selector that cannot be read.
    std::vector<Rect> elementFrames(std::string const& selector) const;

    WebViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool value) { m_scalesPageToFit = value; }

    // Confines the page's resources (pictures, stylesheets) to regular files inside the folder:
    // nothing outside it, no link, no device, nothing remote is read. A stylesheet may have at most
    // maxBytes; a picture has the cap of every picture (Pictures::PictureDecoder::MaximumFileSize).
    // An empty folder lifts the confinement.
    void setResourceFolder(std::string folder, uint64_t maxBytes);
    std::string const& resourceFolder() const { return m_resourceFolder; }
    bool confinesResources() const { return m_confined; }

    // A page's pictures never hold up the window: each is laid out at once at the size its file's
    // header gives (EXIF orientation applied), decoded on the decode workers (Pictures::DecodeQueue)
    // at the size the page shows it, turned upright, and drawn when it is ready; a picture left out
    // (not there, not a picture, over a cap) is logged with its reason. Only the pictures in sight
    // or near it (within a window's size) are decoded, the nearest first, each for no more pixels
    // than the window shows of it (two a point), and the page's decodes hold at most PictureBudget
    // together: those far out of sight go when room is needed and are decoded again when they come
    // near; a picture near the sight that finds no room is logged. A picture in sight drawn larger
    // than that decode shows it (one larger than the window) has the part in sight and near it
    // decoded at the device pixels it is drawn at as well, drawn over the whole, each part shown until
    // the next comes. The decodes on their way count against the budget with what they hold while
    // they work, until their pictures are the page's or their workers let them go: one starts only
    // where the budget has room for it, or when no other is on its way. A page drawn once rather than
    // shown (a printout's pages) has every picture decoded as it is laid out instead, at the size it
    // is drawn at, so that every drawing of it has them.
    static constexpr uint64_t PictureBudget = 64ull << 20;
    bool decodesPicturesAtOnce() const { return m_decodesPicturesAtOnce; }
    void setDecodesPicturesAtOnce(bool value) { m_decodesPicturesAtOnce = value; }
    // How many of the page's pictures are being decoded for it, or wait for room to be.
    size_t picturesOnTheirWay() const;
    // The decode of the page's picture at the address (resolved against the page) that the page
    // draws now; null while it is on its way or when it is left out.
    std::shared_ptr<Image const> shownPicture(std::string const& src) const;

    // The memory the page's decoded pictures hold, shown or on their way (with what their decodes
    // hold while they work).
    uint64_t pictureBytes() const;
    // Another budget for the page's decoded pictures than PictureBudget (tests); 0 brings it back.
    void setPictureBudget(uint64_t bytes) { m_pictureBudget = bytes ? bytes : PictureBudget; }
    uint64_t pictureBudget() const { return m_pictureBudget; }
    // Told by every scroll view that scrolls: the pages inside it choose their pictures again.
    static void scrolled(View const& scrolled);

    // Fetches pages and files of addresses other than file://; unset, such loads fail.
    static void setResourceLoader(std::function<std::optional<std::string>(std::string const& url)> loader);

    // A link tapped at a point of the page (content coordinates); used by touches and tests.
    void tapAt(Point pointInContent);
    // Resolves a possibly relative address against the page's base address.
    std::string resolve(std::string const& href) const;
    // Reads a file:// address (or a plain path) relative to the page, for stylesheets.
    std::optional<std::string> readResource(std::string const& url) const;

    void draw(Painter& painter, Rect const& dirty) override;
    void touchesEnded(Touch const& touch) override;

    // Called by the page when a link is followed.
    void linkClicked(std::string const& href);
    void setDocumentTitle(std::string title) { m_title = std::move(title); }

protected:
    void boundsSizeDidChange(Size oldSize) override;
    void describeDetails(std::string& line) const override;

private:
    struct Page;
    void startLoad(std::string url, std::optional<std::string> html, WebViewDelegate::NavigationType type, bool askDelegate = true);
    void layoutPage();
    // Asks for the pictures near what the window shows of the page and lets far ones go.
    void choosePictures();
    // The same on a later turn, once for any number of calls before it.
    void schedulePictureChoice();
    void makeDocument(std::string const& html);

    std::unique_ptr<Page> m_page;
    WebViewDelegate* m_delegate { nullptr };
    std::string m_url;
    std::string m_title;
    std::string m_lastHTML;
    bool m_loading { false };
    bool m_scalesPageToFit { false };
    uint64_t m_loadGeneration { 0 };
    std::map<std::string, NativeFunction> m_nativeFunctions;
    bool m_confined { false };
    bool m_decodesPicturesAtOnce { false };
    bool m_pictureChoiceScheduled { false };
    uint64_t m_pictureBudget { PictureBudget };
    // The device pixels a point the page was last drawn at; 0 before it is drawn.
    double m_drawnScale { 0 };
    std::string m_resourceFolder;
    uint64_t m_resourceMaxBytes { 0 };
};

}
