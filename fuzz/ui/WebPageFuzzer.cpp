#include "../WorkFolder.h"

#include <ui/Painter.h>
#include <ui/WebView.h>

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A downloaded page and a picture of its folder, as an article page is shown: the page confined to
// its folder, laid out, its pictures sized from their headers and decoded at the size shown, drawn,
// laid out again at another width, tapped and asked its height. The input: a byte of flags (bits 0
// and 1 the first width, bits 2 and 3 the second, bit 4 the pictures chosen by sight on the decode
// workers within a small budget, the page scrolled to its middle and back, instead of all decoded as
// it is laid out), the page's length (two bytes, big-endian), the page, and the rest the picture,
// the file "p" of the page's folder. The page loads and finishes; its height is what the height
// script answers; a page chosen by sight holds no more than its budget once its pictures came.

namespace {

class Loads final : public UI::WebViewDelegate {
public:
    void webViewDidFinishLoad(UI::WebView&) override { ended = true; }
    void didFailLoadWithError(UI::WebView&, std::string const&) override { ended = true; }
    bool ended { false };
};

int widthOf(int choice)
{
    static int const widths[] = { 1, 120, 320, 768 };
    return widths[choice & 3];
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3)
        return 0;
    static bool const quiet = [] {
        Foundation::Log::setSink([](std::string_view) { });
        return true;
    }();
    (void)quiet;
    int flags = data[0];
    size_t length = std::min(size - 3, size_t(data[1]) << 8 | data[2]);
    std::string page(reinterpret_cast<char const*>(data + 3), length);
    auto const& folder = FuzzSupport::workFolder("web-page");
    Foundation::Data picture(data + 3 + length, data + size);
    if (!Foundation::FileSystem::writeFileAtomically(folder + "/p", picture))
        __builtin_trap();

    auto web = std::make_shared<UI::WebView>(UI::Rect { 0, 0, double(widthOf(flags)), 400 });
    Loads loads;
    web->setDelegate(&loads);
    web->setResourceFolder(folder, 8u << 20);
    // Decoded as the page is laid out, so that each input runs the same way every time; or as a page
    // shown in a window, which waits below for what it asked.
    bool bySight = flags & 16;
    web->setDecodesPicturesAtOnce(!bySight);
    constexpr uint64_t Budget = 1u << 20;
    if (bySight)
        web->setPictureBudget(Budget);
    auto settle = [&] {
        if (!bySight)
            return;
        if (!Foundation::RunLoop::main().runUntil([&] { return web->picturesOnTheirWay() == 0; }, 60) || web->pictureBytes() > Budget)
            __builtin_trap();
    };
    web->loadHTMLString(page, "file://" + folder + "/");
    if (!Foundation::RunLoop::main().runUntil([&] { return loads.ended; }, 10))
        __builtin_trap();
    int height = web->documentHeight();
    if (height < 0 || web->stringByEvaluatingJavaScriptFromString("document.body.offsetHeight") != std::to_string(height))
        __builtin_trap();
    auto draw = [&] {
        UI::Size shown { web->bounds().width(), double(std::clamp(height, 1, 600)) };
        auto image = UI::Painter::renderImage(shown, 1, [&](UI::Painter& painter) { web->draw(painter, { 0, 0, shown.width, shown.height }); });
        if (!image)
            __builtin_trap();
    };
    draw();
    settle();
    if (bySight) {
        web->setContentOffset({ 0, double(std::max(0, height / 2)) });
        settle();
        draw();
        web->setContentOffset({ 0, 0 });
        settle();
    }
    web->setFrame({ 0, 0, double(widthOf(flags >> 2)), 400 });
    height = web->documentHeight();
    draw();
    settle();
    web->tapAt({ 10, 10 });
    if (web->picturesOnTheirWay() != 0)
        __builtin_trap();
    web->setDelegate(nullptr);
    return 0;
}
