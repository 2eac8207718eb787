#include "UITestSupport.h"

#include <ui/Painter.h>
#include <ui/ViewController.h>
#include <ui/WebView.h>
#include <ui/Window.h>

#include <filesystem>
#include <fstream>

namespace {

class RecordingDelegate final : public UI::WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(UI::WebView&, std::string const& url, NavigationType type) override
    {
        requests.push_back({ url, type });
        return allow || type != NavigationType::LinkClicked;
    }
    void webViewDidFinishLoad(UI::WebView&) override { ++finished; }
    void didFailLoadWithError(UI::WebView&, std::string const& error) override { errors.push_back(error); }

    std::vector<std::pair<std::string, NavigationType>> requests;
    std::vector<std::string> errors;
    int finished { 0 };
    bool allow { false };
};

class WebViewTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("zelvo-web-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        auto dot = UI::Painter::renderImage({ 20, 20 }, 1, [](UI::Painter& p) { p.fillRect({ 0, 0, 20, 20 }, UI::Color::rgb255(0, 200, 0)); });
        ASSERT_TRUE(dot->writePNG((folder / "dot.png").string()));
        write("page.html", R"(<html><head><title>First page</title>
            <style>body { margin: 0; } #box { height: 300px; background-color: #dc1e1e; }</style></head>
            <body><div id="box"></div>
            <a href="second.html" style="display: block; height: 40px">Next</a>
            <p><img src="dot.png" width="20" height="20"></p>
            <ul><li>One</li><li>Two</li></ul>
            <script>document.body.innerHTML = "";</script>
            </body></html>)");
        write("second.html", "<html><head><title>Second page</title></head><body><p>Hello</p></body></html>");

        controller = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(controller);
        web = std::make_shared<UI::WebView>(UI::Rect { 0, 0, 600, 500 });
        web->setDelegate(&delegate);
        controller->view()->addSubview(web);
    }
    void TearDown() override
    {
        web.reset();
        std::filesystem::remove_all(folder);
        UITest::TearDown();
    }
    void write(std::string const& name, std::string const& text) { std::ofstream(folder / name) << text; }
    std::string url(std::string const& name) const { return "file://" + (folder / name).string(); }

    std::filesystem::path folder;
    RecordingDelegate delegate;
    std::shared_ptr<UI::ViewController> controller;
    std::shared_ptr<UI::WebView> web;
};

TEST_F(WebViewTest, RendersAFileAndAnswersItsHeight)
{
    web->loadRequest(url("page.html"));
    EXPECT_EQ(delegate.finished, 0); // loads finish on a later turn
    driver.wait(0.1);
    ASSERT_EQ(delegate.finished, 1);
    EXPECT_EQ(web->title(), "First page");

    std::string height = web->stringByEvaluatingJavaScriptFromString("document.body.offsetHeight;");
    EXPECT_EQ(height, std::to_string(web->documentHeight()));
    // The box, the link line, the image paragraph and the list, and the page script changed nothing.
    EXPECT_GT(web->documentHeight(), 300 + 40 + 20);
    EXPECT_LT(web->documentHeight(), 600);
    EXPECT_EQ(web->contentSize().height, web->documentHeight());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("alert('x'); document.body.offsetHeight"), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.location = 'http://example.invalid'"), "");

    auto image = driver.snapshot();
    UI::Point box = web->convertPoint({ 100, 150 }, nullptr);
    EXPECT_TRUE(near(image->pixel(int(box.x), int(box.y)), UI::Color::rgb255(220, 30, 30)));
    UI::Point dot = web->convertPoint({ 10, 340 + 16 + 10 }, nullptr);
    EXPECT_TRUE(near(image->pixel(int(dot.x), int(dot.y)), UI::Color::rgb255(0, 200, 0))) << UI::toString(dot);
    EXPECT_TRUE(driver.savePNG(screenshotPath("webview.png")));
}

TEST_F(WebViewTest, LinkTapsAskTheDelegateWhichMayRefuse)
{
    web->loadRequest(url("page.html"));
    driver.wait(0.1);
    delegate.requests.clear();

    UI::Point link = web->convertPoint({ 20, 320 }, nullptr);
    driver.tapPoint(link);
    ASSERT_EQ(delegate.requests.size(), 1u);
    EXPECT_EQ(delegate.requests[0].first, url("second.html"));
    EXPECT_EQ(delegate.requests[0].second, UI::WebViewDelegate::NavigationType::LinkClicked);
    driver.wait(0.1);
    EXPECT_EQ(web->title(), "First page");

    delegate.allow = true;
    driver.tapPoint(link);
    driver.wait(0.1);
    EXPECT_EQ(web->title(), "Second page");
    EXPECT_EQ(web->url(), url("second.html"));
    EXPECT_EQ(delegate.finished, 2);
}

TEST_F(WebViewTest, StringsLoadWithTheirBaseAndMissingFilesFail)
{
    web->loadHTMLString("<p>Hi</p><img src=\"dot.png\">", url(""));
    driver.wait(0.1);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_GT(std::stoi(web->stringByEvaluatingJavaScriptFromString("document.body.offsetHeight")), 20);

    web->loadRequest(url("missing.html"));
    driver.wait(0.1);
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(web->url(), url(""));
    web->loadRequest("http://127.0.0.1:1/never");
    driver.wait(0.1);
    EXPECT_EQ(delegate.errors.size(), 2u);
}

}

TEST_F(WebViewTest, ConfinedPagesReadOnlyRegularFilesInsideTheirFolder)
{
    auto inside = folder / "inside";
    std::filesystem::create_directories(inside);
    std::ofstream(inside / "style.css") << "p { color: red; }";
    write("secret.txt", "secret");
    std::filesystem::create_symlink(folder / "secret.txt", inside / "link.txt");

    web->confineResources(inside.string());
    EXPECT_EQ(web->readResource("file://" + (inside / "style.css").string()), "p { color: red; }");
    for (auto const& path : { (inside / ".." / "secret.txt").string(), (folder / "secret.txt").string(), (inside / "link.txt").string(),
             inside.string(), std::string("/etc/hostname") })
        EXPECT_FALSE(web->readResource("file://" + path)) << path;

    // Confined to nothing: no local file at all.
    web->confineResources({});
    EXPECT_FALSE(web->readResource("file://" + (inside / "style.css").string()));
}
