#include "UITestSupport.h"

#include <support/HeldDecodeWorkers.h>
#include <support/JpegWriter.h>
#include <support/PictureFixtures.h>
#include <pictures/Pixels.h>
#include <ui/Painter.h>
#include <ui/ViewController.h>
#include <ui/WebView.h>
#include <ui/Window.h>
#include <foundation/Log.h>
#include <pictures/DecodeQueue.h>
#include <pictures/PictureDecoder.h>

#include <filesystem>
#include <fstream>
#include <zlib.h>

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
    void write(std::string const& name, Foundation::Data const& bytes)
    {
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A JPEG of `size` whose left half is red and right half blue, with an EXIF orientation.
    static Foundation::Data halvesJpeg(UI::Size size, uint8_t orientation)
    {
        auto image = UI::Painter::renderImage(size, 1, [&](UI::Painter& p) {
            p.fillRect({ 0, 0, size.width / 2, size.height }, UI::Color::rgb255(220, 0, 0));
            p.fillRect({ size.width / 2, 0, size.width / 2, size.height }, UI::Color::rgb255(0, 0, 220));
        });
        auto jpeg = image->encoded("jpeg", 95);
        // APP1: "Exif", a big-endian TIFF header and one directory entry, the orientation.
        Foundation::Data exif { 0xff, 0xe1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0,
            orientation, 0, 0, 0, 0, 0, 0 };
        jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
        return jpeg;
    }
    bool picturesArrive() { return Foundation::RunLoop::main().runUntil([&] { return web->picturesOnTheirWay() == 0; }); }
    // The window drawn at a scale, as a desktop's scale draws it.
    static std::shared_ptr<UI::Image> drawnAt(double scale)
    {
        auto& window = UI::Application::shared().window();
        window.layoutIfNeeded();
        return UI::Painter::renderImage(window.bounds().size, scale, [&](UI::Painter& painter) { window.drawHierarchy(painter); });
    }
    // A grey picture of `side` x `side` pixels in stripes two pixels wide, black from the left edge,
    // as a JPEG (in one scan or several) or a PNG.
    static std::uint8_t stripe(int x) { return x / 2 % 2 ? 255 : 0; }
    static Foundation::Data stripesJpeg(int side, bool progressive)
    {
        TestSupport::JpegKind grey;
        grey.input = grey.stored = JCS_GRAYSCALE;
        grey.h = grey.v = 1;
        grey.quality = 95;
        grey.progressive = progressive;
        return TestSupport::jpeg(grey, side, side, [](int x, int, int) { return stripe(x); });
    }
    static Foundation::Data stripesPng(int side)
    {
        std::vector<uint8_t> rows(size_t(side) * size_t(side + 1));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                rows[size_t(y) * size_t(side + 1) + 1 + size_t(x)] = stripe(x);
        }
        uLongf length = compressBound(uLong(rows.size()));
        Foundation::Data compressed(length);
        EXPECT_EQ(compress2(compressed.data(), &length, rows.data(), uLong(rows.size()), 6), Z_OK);
        compressed.resize(length);
        return TestSupport::pngWithRows(uint32_t(side), uint32_t(side), 8, 0, compressed);
    }
    // The page's stripes along its row `pageY`, where the web view shows them, drawn at `scale`: the
    // most of its own colour each stripe has in a pixel (1 pure, 0 the other stripe's colour), at
    // worst.
    double purestStripeAtWorst(UI::Image const& drawn, double scale, double pageY) const
    {
        UI::Point origin = web->convertPoint({ 0, pageY }, nullptr);
        double worst = 1;
        double width = web->bounds().width() - 10;
        for (int k = 0; 2.0 * k + 2 <= width; ++k) {
            bool black = stripe(2 * k) == 0;
            // The device pixels whose middles lie in the stripe, or half a pixel from it.
            double from = (origin.x + 2 * k) * scale - 0.5, to = (origin.x + 2 * k + 2) * scale + 0.5;
            int y = int((origin.y) * scale);
            double best = 0;
            for (int x = int(std::ceil(from - 0.5)); x + 0.5 <= to; ++x) {
                double red = drawn.pixel(x, y).red;
                best = std::max(best, black ? 1 - red : red);
            }
            worst = std::min(worst, best);
        }
        return worst;
    }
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

    // The picture comes from the decode workers.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return web->picturesOnTheirWay() == 0; }));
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

// A page is laid out at once with its pictures' sizes from their files' headers (the EXIF
// orientation applied), while every decode worker is busy: nothing is decoded on the window's
// thread. Each picture then comes from the workers at the size the page shows it, upright.
TEST_F(WebViewTest, PicturesAreLaidOutAtOnceAndDecodedOffTheWindowsThreadAtTheSizeShown)
{
    write("wide.png", TestSupport::storedPng(300, 100, [](int, int, int c) { return c == 1 ? 200 : 0; }));
    write("turned.jpg", halvesJpeg({ 320, 160 }, 6));
    write("pictures.html", R"(<html><body style="margin: 0"><img src="wide.png"><br><img src="turned.jpg" style="width: 40px"></body></html>)");
    {
        TestSupport::HeldDecodeWorkers workers;
        web->loadRequest(url("pictures.html"));
        driver.wait(0.1);
        ASSERT_EQ(delegate.finished, 1);
        EXPECT_EQ(web->picturesOnTheirWay(), 2u);
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(), 2u);
        EXPECT_FALSE(web->shownPicture("wide.png"));
        // The wide picture's line and the turned one's, 40 x 80 as it stands upright.
        EXPECT_GE(web->documentHeight(), 100 + 80);
        EXPECT_LT(web->documentHeight(), 100 + 80 + 40);
    }
    ASSERT_TRUE(picturesArrive());
    auto wide = web->shownPicture("wide.png");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->pixelWidth(), 300);
    EXPECT_EQ(wide->pixelHeight(), 100);
    // Shown 40 x 80 points: 80 x 160 pixels of its 160 x 320, its left half on top.
    auto turned = web->shownPicture("turned.jpg");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelWidth(), 80);
    EXPECT_EQ(turned->pixelHeight(), 160);
    EXPECT_TRUE(near(turned->pixel(40, 30), UI::Color::rgb255(220, 0, 0), 0.06));
    EXPECT_TRUE(near(turned->pixel(40, 130), UI::Color::rgb255(0, 0, 220), 0.06));

    auto image = driver.snapshot();
    UI::Point green = web->convertPoint({ 150, 50 }, nullptr);
    EXPECT_TRUE(near(image->pixel(int(green.x), int(green.y)), UI::Color::rgb255(0, 200, 0)));
}

// A picture shown larger than the window (no size in its page's style) is decoded for no more
// pixels than the window shows of it at a time: two a point, the window's size at most.
TEST_F(WebViewTest, APictureLargerThanTheWindowIsDecodedForTheWindow)
{
    struct Case {
        char const* name;
        UI::Size size;
        int width;
        int height;
    };
    // The window is 1024 x 768 points: a box of 2048 x 1536 pixels.
    Case const cases[] = {
        { "small.png", { 300, 200 }, 300, 200 },
        { "wide.png", { 3000, 1000 }, 2048, 683 },
        { "tall.png", { 800, 4000 }, 307, 1536 },
    };
    std::string page = R"(<body style="margin: 0">)";
    for (auto const& c : cases) {
        auto image = UI::Painter::renderImage(c.size, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, c.size.width, c.size.height }, UI::Color::rgb255(0, 90, 200)); });
        ASSERT_TRUE(image->writePNG((folder / c.name).string()));
        page += std::string("<img src=\"") + c.name + "\"><br>";
    }
    web->loadHTMLString(page + "</body>", url(""));
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = web->shownPicture(c.name);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixelWidth(), c.width);
        EXPECT_NEAR(shown->pixelHeight(), c.height, 1);
    }
    // Laid out at their own sizes all the same.
    EXPECT_GE(web->documentHeight(), 1000 + 4000 + 200);
}

// Only the pictures in sight or near it are decoded, the ones in sight first; the page's decodes
// stay within its budget as it scrolls, the farthest going first, and a picture that went is
// decoded again, and drawn, when it comes back into sight.
TEST_F(WebViewTest, PicturesNearTheSightAreDecodedWithinTheBudgetAndComeBackWhenScrolledTo)
{
    // Thirty pictures of 200 x 150 pixels, each in a block of 300 points: 120,000 bytes decoded.
    constexpr int Count = 30;
    constexpr uint64_t Decoded = 200 * 150 * 4;
    auto colour = [](int i) { return UI::Color::rgb255(uint8_t(8 * i), uint8_t(250 - 8 * i), uint8_t(i % 2 ? 40 : 200)); };
    std::string page = R"(<body style="margin: 0">)";
    for (int i = 0; i < Count; ++i) {
        auto c = colour(i);
        write("p" + std::to_string(i) + ".png", TestSupport::storedPng(200, 150, [&](int, int, int channel) {
            return uint8_t(std::lround(255 * (channel == 0 ? c.red : channel == 1 ? c.green : c.blue)));
        }));
        page += R"(<div style="height: 300px"><img src="p)" + std::to_string(i) + R"(.png" style="width: 200px; height: 150px"></div>)";
    }
    auto name = [](int i) { return "p" + std::to_string(i) + ".png"; };
    web->setPictureBudget(1'000'000);
    {
        TestSupport::HeldDecodeWorkers workers;
        web->loadHTMLString(page + "</body>", url(""));
        driver.wait(0.1);
        // The view shows 500 points; the window's height (768) either side is near: five pictures,
        // the two in sight before the three near it.
        EXPECT_EQ(web->picturesOnTheirWay(), 5u);
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(Pictures::DecodeQueue::Urgency::Shown), 2u);
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(Pictures::DecodeQueue::Urgency::Ahead), 3u);
    }
    ASSERT_TRUE(picturesArrive());
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(web->shownPicture(name(i)) != nullptr, i < 5) << name(i);
    EXPECT_EQ(web->pictureBytes(), 5 * Decoded);

    // Far down: seven pictures are near there; of the first five only the nearest fits beside them.
    web->setContentOffset({ 0, 4000 });
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    EXPECT_LE(web->pictureBytes(), web->pictureBudget());
    for (int i = 11; i <= 17; ++i)
        EXPECT_TRUE(web->shownPicture(name(i))) << name(i);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(web->shownPicture(name(i))) << name(i);
    EXPECT_TRUE(web->shownPicture(name(4)));
    UI::Point inSight = web->convertPoint({ 100, 4200 + 75 }, nullptr);
    EXPECT_TRUE(near(driver.snapshot()->pixel(int(inSight.x), int(inSight.y)), colour(14), 0.03));

    // Back at the top: the first pictures come again and are drawn.
    web->setContentOffset({ 0, 0 });
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    EXPECT_LE(web->pictureBytes(), web->pictureBudget());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(web->shownPicture(name(i))) << name(i);
    auto image = driver.snapshot();
    for (int i : { 0, 1 }) {
        UI::Point at = web->convertPoint({ 100, 300.0 * i + 75 }, nullptr);
        EXPECT_TRUE(near(image->pixel(int(at.x), int(at.y)), colour(i), 0.03)) << name(i);
    }
}

// A budget too small for what is near the sight leaves the farther pictures out, each said once.
TEST_F(WebViewTest, PicturesTheBudgetLeavesOutAreLoggedOnce)
{
    std::vector<std::string> lines;
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    std::string page = R"(<body style="margin: 0">)";
    for (int i = 0; i < 5; ++i) {
        write("q" + std::to_string(i) + ".png", TestSupport::storedPng(200, 150, [](int, int, int) { return 120; }));
        page += R"(<div style="height: 300px"><img src="q)" + std::to_string(i) + R"(.png"></div>)";
    }
    web->setPictureBudget(300'000);
    web->loadHTMLString(page + "</body>", url(""));
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    driver.snapshot();
    web->setContentOffset({ 0, 10 });
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    Foundation::Log::setSink(nullptr);
    EXPECT_TRUE(web->shownPicture("q0.png"));
    EXPECT_TRUE(web->shownPicture("q1.png"));
    EXPECT_LE(web->pictureBytes(), 300'000u);
    for (int i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(web->shownPicture("q" + std::to_string(i) + ".png"));
        std::string named = web->resolve("q" + std::to_string(i) + ".png");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](auto const& line) {
            return line.find(named) != std::string::npos && line.find("left out for now") != std::string::npos;
        }), 1);
    }
    EXPECT_EQ(lines.size(), 3u);
}

// A picture is decoded again only for a page that shows it larger than the decode it has.
TEST_F(WebViewTest, AWiderPageAsksForTheLargerPictureItShows)
{
    write("photo.jpg", halvesJpeg({ 1600, 800 }, 1));
    web->loadHTMLString(R"(<body style="margin: 0"><img src="photo.jpg" style="width: 50%"></body>)", url(""));
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    ASSERT_TRUE(web->shownPicture("photo.jpg"));
    EXPECT_EQ(web->shownPicture("photo.jpg")->pixelWidth(), 600);

    TestSupport::HeldDecodeWorkers workers;
    web->setFrame({ 0, 0, 1000, 500 });
    EXPECT_EQ(web->picturesOnTheirWay(), 1u);
    // The smaller one is drawn until the larger one comes.
    EXPECT_EQ(web->shownPicture("photo.jpg")->pixelWidth(), 600);
    workers.releaseAll();
    ASSERT_TRUE(picturesArrive());
    EXPECT_EQ(web->shownPicture("photo.jpg")->pixelWidth(), 1000);
    web->setFrame({ 0, 0, 400, 500 });
    EXPECT_EQ(web->picturesOnTheirWay(), 0u);
}

// A picture left out is logged with its reason, whether its header or its decode refuses it. The
// pictures of a confined page take the cap of every picture, not the stylesheets' cap.
TEST_F(WebViewTest, PicturesLeftOutAreLoggedWithTheirReason)
{
    using Pictures::PictureDecoder;
    std::vector<std::string> lines;
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    auto inside = folder / "inside";
    std::filesystem::create_directories(inside);
    write("outside.png", TestSupport::storedPng(20, 20, [](int, int, int) { return 90; }));
    write("inside/shown.png", TestSupport::storedPng(40, 40, [](int, int, int) { return 90; }));
    write("inside/text.jpg", "not a picture");
    write("inside/huge.png", TestSupport::pngDeclaring(8000, 8000));
    write("inside/damaged.png", TestSupport::pngWithRows(40, 40, 8, 2, { 1, 2, 3, 4, 5, 6, 7, 8 }));
    std::filesystem::create_symlink(inside / "shown.png", inside / "link.png");
    write("inside/over.jpg", "\xff\xd8\xff");
    std::filesystem::resize_file(inside / "over.jpg", PictureDecoder::MaximumFileSize + 1);

    struct Case {
        char const* src;
        std::string reason;
    };
    Case const cases[] = {
        { "missing.png", "There is no such file." },
        { "text.jpg", PictureDecoder::describe(PictureDecoder::Error::NotAPicture) },
        { "huge.png", PictureDecoder::describe(PictureDecoder::Error::TooManyPixels) },
        { "damaged.png", PictureDecoder::describe(PictureDecoder::Error::Undecodable) },
        { "link.png", PictureDecoder::describe(PictureDecoder::Error::NotARegularFile) },
        { "over.jpg", PictureDecoder::describe(PictureDecoder::Error::TooLarge) },
        { "../outside.png", "It lies outside the page's folder." },
    };
    // "about:blank" shows nothing on purpose, and says nothing.
    std::string page = R"(<body><img src="shown.png"><img src="about:blank" width="30" height="30">)";
    for (auto const& c : cases)
        page += std::string("<img src=\"") + c.src + R"(" width="30" height="30">)";
    web->setResourceFolder(inside.string(), 1024);
    web->loadHTMLString(page + "</body>", "file://" + inside.string() + "/");
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    Foundation::Log::setSink(nullptr);

    // Larger than the stylesheets' cap, shown all the same.
    EXPECT_GT(std::filesystem::file_size(inside / "shown.png"), 1024u);
    EXPECT_TRUE(web->shownPicture("shown.png"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_FALSE(web->shownPicture(c.src));
        std::string name = web->resolve(c.src);
        auto logged = std::count_if(lines.begin(), lines.end(), [&](auto const& line) {
            return line.find(name) != std::string::npos && line.find(c.reason) != std::string::npos;
        });
        EXPECT_EQ(logged, 1);
    }
    EXPECT_EQ(lines.size(), std::size(cases));
}

// A page that goes takes the decodes it waited for with it; a page drawn once rather than shown
// (a printout's) has its pictures as soon as it is laid out.
TEST_F(WebViewTest, APageReplacedDropsItsDecodesAndAPageDrawnOnceHasItsPicturesAtOnce)
{
    write("dot.jpg", halvesJpeg({ 64, 32 }, 1));
    TestSupport::HeldDecodeWorkers workers;
    web->loadHTMLString(R"(<img src="dot.jpg">)", url(""));
    driver.wait(0.1);
    EXPECT_EQ(Pictures::DecodeQueue::waitingCount(), 1u);
    web->loadHTMLString("<p>No pictures</p>", url(""));
    driver.wait(0.1);
    EXPECT_EQ(Pictures::DecodeQueue::waitingCount(), 0u);

    web->setDecodesPicturesAtOnce(true);
    web->loadHTMLString(R"(<img src="dot.jpg">)", url(""));
    driver.wait(0.1);
    EXPECT_EQ(web->picturesOnTheirWay(), 0u);
    ASSERT_TRUE(web->shownPicture("dot.jpg"));
    EXPECT_EQ(web->shownPicture("dot.jpg")->pixelWidth(), 64);
}

// A page drawn as it is asks for no frame of its own: a page that asked again at each drawing was
// drawn again at every frame a view over it changed in.
TEST_F(WebViewTest, DrawingAPageAsItIsAsksForNoOtherFrame)
{
    web->loadHTMLString("<p>A page of text, drawn the once.</p>", url(""));
    driver.wait(0.1);
    driver.snapshot();
    UI::View::takeRedisplay();
    uint64_t before = UI::View::changeCount();
    auto image = UI::Painter::renderImage(web->frame().size, 1, [&](UI::Painter& painter) { web->drawHierarchy(painter); });
    EXPECT_EQ(UI::View::changeCount(), before);
    EXPECT_TRUE(UI::View::takeRedisplay().views.empty());
}

// A photo larger than the window with no size in its page's style (laid out at its own size) is
// drawn, where it is in sight, as sharp as its file at every scale: each of its 2-pixel stripes
// keeps a pixel of its own colour, where a decode for the window's box made them all one grey. The
// page's decodes stay within its budget.
TEST_F(WebViewTest, APhotoLargerThanTheWindowIsDrawnAsSharpAsItsFileWhereItIsInSight)
{
    constexpr int Side = 4096;
    write("stripes.jpg", stripesJpeg(Side, false));
    write("stripes.png", stripesPng(Side));
    for (char const* name : { "stripes.jpg", "stripes.png" }) {
        SCOPED_TRACE(name);
        web->loadHTMLString(std::string(R"(<body style="margin: 0"><img src=")") + name + R"("></body>)", url(""));
        driver.wait(0.1);
        ASSERT_TRUE(picturesArrive());
        web->setContentOffset({ 0, 1500 });
        for (double scale : { 0.965, 1.25, 1.5, 2.0 }) {
            SCOPED_TRACE(scale);
            // The first drawing at a scale asks for the part in sight at it.
            drawnAt(scale);
            ASSERT_TRUE(picturesArrive());
            auto drawn = drawnAt(scale);
            EXPECT_GE(purestStripeAtWorst(*drawn, scale, 1500 + 250), 0.85);
            EXPECT_LE(web->pictureBytes(), web->pictureBudget());
        }
    }
}

// A picture in sight is never drawn empty: after a scroll its part in sight is drawn from the decode
// of the whole while the sharper part is on its way, and sharp once it comes.
TEST_F(WebViewTest, APictureInSightKeepsItsDrawingWhileItsSharperPartIsOnItsWay)
{
    write("stripes.jpg", stripesJpeg(4096, true));
    web->loadHTMLString(R"(<body style="margin: 0"><img src="stripes.jpg"></body>)", url(""));
    driver.wait(0.1);
    ASSERT_TRUE(picturesArrive());
    drawnAt(1.5);
    ASSERT_TRUE(picturesArrive());
    EXPECT_GE(purestStripeAtWorst(*drawnAt(1.5), 1.5, 250), 0.85);
    {
        TestSupport::HeldDecodeWorkers workers;
        web->setContentOffset({ 0, 3000 });
        driver.wait(0.1);
        auto drawn = drawnAt(1.5);
        EXPECT_GE(web->picturesOnTheirWay(), 1u);
        // The whole's decode, a grey where the stripes are too fine for it, not the page's white.
        UI::Point at = web->convertPoint({ 100, 3250 }, nullptr);
        for (int x = 0; x < 40; ++x)
            EXPECT_LT(drawn->pixel(int(at.x * 1.5) + x, int(at.y * 1.5)).red, 0.9) << x;
    }
    ASSERT_TRUE(picturesArrive());
    EXPECT_GE(purestStripeAtWorst(*drawnAt(1.5), 1.5, 3250), 0.85);
}

// The decodes on their way count against the page's budget with what they hold while they work
// (the file, libjpeg's coefficients of a photo in several scans, the picture): one starts only where
// the budget has room for it beside the others, or when no other is on its way. A fast scroll
// through fifty photos, on as soon as the photo in sight is drawn, never holds more than the budget
// and one photo's decode.
TEST_F(WebViewTest, DecodesOnTheirWayCountAgainstTheBudget)
{
    constexpr int Count = 50;
    constexpr int Width = 1200, Height = 900;
    TestSupport::JpegKind kind;
    kind.progressive = true;
    auto photo = TestSupport::jpeg(kind, Width, Height, [](int x, int y, int c) { return uint8_t((x * 7 + y * 13 + c * 50 + (x * y) % 97) & 0xff); });
    std::string page = R"(<body style="margin: 0">)";
    for (int i = 0; i < Count; ++i) {
        write("photo" + std::to_string(i) + ".jpg", photo);
        page += R"(<div style="height: 1000px"><img src="photo)" + std::to_string(i) + R"(.jpg"></div>)";
    }
    auto name = [](int i) { return "photo" + std::to_string(i) + ".jpg"; };
    uint64_t const shown = uint64_t(Width) * Height * 4;
    uint64_t const onePhoto = shown + photo.size() + Pictures::PictureDecoder::memoryToDecode(photo.data(), photo.size(), {});
    ASSERT_GT(onePhoto, shown + 3'000'000);
    // Room for the two photos near the top, but not for both their decodes at once.
    uint64_t const budget = 2 * shown + 1'000'000;
    ASSERT_GT(2 * onePhoto, budget);
    web->setPictureBudget(budget);
    {
        TestSupport::HeldDecodeWorkers workers;
        web->loadHTMLString(page + "</body>", url(""));
        driver.wait(0.1);
        EXPECT_EQ(web->picturesOnTheirWay(), 2u);
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(), 1u);
        EXPECT_EQ(web->pictureBytes(), onePhoto);
    }
    ASSERT_TRUE(picturesArrive());
    EXPECT_TRUE(web->shownPicture(name(0)));
    EXPECT_TRUE(web->shownPicture(name(1)));
    EXPECT_EQ(web->pictureBytes(), 2 * shown);

    uint64_t most = 0;
    for (int i = 1; i < Count; ++i) {
        web->setContentOffset({ 0, 1000.0 * i });
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] {
            most = std::max(most, web->pictureBytes());
            return web->shownPicture(name(i)) != nullptr;
        })) << name(i);
    }
    ASSERT_TRUE(picturesArrive());
    EXPECT_LE(most, budget + onePhoto);
    EXPECT_LE(web->pictureBytes(), budget);
    EXPECT_TRUE(web->shownPicture(name(Count - 1)));
}
