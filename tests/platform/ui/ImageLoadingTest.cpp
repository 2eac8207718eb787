// Images are the checked decode's pixels (Pictures::PictureDecoder), drawn where they lie: every
// loader of Image gives the decoder's answer, a view's picture comes at two pixels a point, the crop
// keeps the picture's own pixels, and a bitmap written as a PNG reads back as it was.
#include "UITestSupport.h"

#include <support/JpegWriter.h>
#include <support/PictureFixtures.h>
#include <ui/ImageCropView.h>
#include <ui/Painter.h>
#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <filesystem>

using Pictures::PictureDecoder;

namespace {

class ImageLoadingTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        folder = Foundation::Paths::join(std::filesystem::temp_directory_path().string(), "zelvo-images-" + Foundation::Digest::uuidString());
        ASSERT_TRUE(Foundation::FileSystem::createDirectories(folder));
    }
    void TearDown() override
    {
        UI::Image::clearCache();
        Foundation::FileSystem::remove(folder);
        UITest::TearDown();
    }
    std::string write(std::string const& name, Foundation::Data const& bytes)
    {
        auto path = Foundation::Paths::join(folder, name);
        EXPECT_TRUE(Foundation::FileSystem::writeFileAtomically(path, bytes));
        return path;
    }
    // Red on the left half, blue on the right.
    static UI::ImageRef halves(int width, int height)
    {
        return UI::Painter::renderImage({ double(width), double(height) }, 1, [&](UI::Painter& p) {
            p.fillRect({ 0, 0, width / 2.0, double(height) }, UI::Color::rgb(1, 0, 0));
            p.fillRect({ width / 2.0, 0, width / 2.0, double(height) }, UI::Color::rgb(0, 0, 1));
        });
    }
    std::string folder;
};

TEST_F(ImageLoadingTest, EveryLoaderGivesTheDecodersAnswer)
{
    auto cut = halves(60, 40)->encoded("jpeg", 90);
    cut.resize(cut.size() * 2 / 3);
    struct Case {
        char const* what;
        Foundation::Data bytes;
        bool decodes;
    };
    std::vector<Case> cases {
        { "a JPEG", halves(60, 40)->encoded("jpeg", 90), true },
        { "a PNG", halves(60, 40)->encoded("png"), true },
        { "a cut-off JPEG", cut, false },
        { "a PNG declaring 100,000 x 100,000 pixels", TestSupport::pngDeclaring(100000, 100000), false },
        { "a GIF", Foundation::Data { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';' }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(bool(PictureDecoder::decode(c.bytes)), c.decodes);
        auto path = write("picture", c.bytes);
        auto fromData = UI::Image::imageWithData(c.bytes);
        auto fromFile = UI::Image::imageWithContentsOfFile(path);
        auto fitted = UI::Image::imageWithContentsOfFile(path, 30, 30);
        EXPECT_EQ(fromData != nullptr, c.decodes);
        EXPECT_EQ(fromFile != nullptr, c.decodes);
        EXPECT_EQ(fitted != nullptr, c.decodes);
        if (!c.decodes)
            continue;
        EXPECT_EQ(fromFile->pixelWidth(), 60);
        EXPECT_TRUE(near(fromFile->pixel(5, 20), UI::Color::rgb(1, 0, 0), 0.1));
        EXPECT_TRUE(near(fromData->pixel(55, 20), UI::Color::rgb(0, 0, 1), 0.1));
        EXPECT_EQ(fitted->pixelWidth(), 30);
        EXPECT_EQ(fitted->pixelHeight(), 20);
    }

    // Artwork of scale 2 is half its pixels in points.
    auto doubled = UI::Image::imageWithData(halves(60, 40)->encoded("png"), 2);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->size().width, 30);
    EXPECT_EQ(doubled->pixelWidth(), 60);

    // A view's picture comes at two pixels a point, within the view's box.
    auto path = write("large.png", halves(1800, 1500)->encoded("png"));
    auto tile = UI::Image::imageToShowFromFile(path, { 90, 90 });
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->pixelWidth(), 180);
    EXPECT_EQ(tile->pixelHeight(), 150);
    EXPECT_EQ(tile->scale(), 1);
    EXPECT_TRUE(near(tile->pixel(20, 75), UI::Color::rgb(1, 0, 0), 0.02));
}

// A photo from a file or from data (an article page's, an advert's) is shown as the camera meant
// it, whichever loader reads it: stored on its side with orientation 8, turned a quarter
// anticlockwise, its red left half ends at the bottom.
TEST_F(ImageLoadingTest, EveryLoaderShowsAPhotoUpright)
{
    auto bytes = TestSupport::withOrientation(halves(64, 32)->encoded("jpeg", 90), 8);
    auto path = write("photo.jpg", bytes);
    for (auto const& image : { UI::Image::imageWithData(bytes), UI::Image::imageWithContentsOfFile(path),
             UI::Image::imageWithContentsOfFile(path, 16, 32), UI::Image::imageToShowFromFile(path, { 8, 16 }) }) {
        ASSERT_TRUE(image);
        int w = image->pixelWidth(), h = image->pixelHeight();
        EXPECT_EQ(h, 2 * w);
        EXPECT_TRUE(near(image->pixel(w / 2, h * 7 / 8), UI::Color::rgb(1, 0, 0), 0.1)) << w;
        EXPECT_TRUE(near(image->pixel(w / 2, h / 8), UI::Color::rgb(0, 0, 1), 0.1)) << w;
    }
}

// A view shown a file that is not there yet (being fetched) waits for it at its size, two pixels a
// point, so that the download's check decodes it for that view (Pictures::KeptDecodes::checkBox);
// given a picture again, it waits no more.
TEST_F(ImageLoadingTest, AViewWaitingForAFileHasItCheckedForItsSize)
{
    auto path = Foundation::Paths::join(folder, "coming.jpg");
    auto view = std::make_shared<UI::ImageView>(UI::Rect { 0, 0, 176, 264 });
    view->setImageFromFile(path, view->bounds().size);
    auto box = Pictures::KeptDecodes::checkBox(path);
    EXPECT_EQ(box.firstViewWidth, 352);
    EXPECT_EQ(box.firstViewHeight, 528);
    view->setImage(nullptr);
    EXPECT_EQ(Pictures::KeptDecodes::checkBox(path).firstViewWidth, 0);
    view->setImageFromFile(path, { 100, 100 });
    EXPECT_EQ(Pictures::KeptDecodes::checkBox(path).firstViewWidth, 200);
    view.reset();
    EXPECT_EQ(Pictures::KeptDecodes::checkBox(path).firstViewWidth, 0);
}

// The editing step's square is cut from the picture's own pixels, whatever was drawn into it.
TEST_F(ImageLoadingTest, TheCropKeepsThePicturesOwnPixels)
{
    auto picture = UI::Painter::renderImage({ 300, 200 }, 2, [](UI::Painter& p) {
        p.fillRect({ 0, 0, 150, 100 }, UI::Color::rgb(0, 1, 0));
        p.fillRect({ 0, 0, 75, 100 }, UI::Color::rgb(1, 0, 0));
    });
    ASSERT_EQ(picture->pixelWidth(), 600);
    UI::ImageCropView crop({ 0, 0, 400, 300 });
    crop.setImage(picture);
    crop.setCropRect({ 100, 50, 200, 200 });
    auto square = crop.croppedImage();
    ASSERT_TRUE(square);
    EXPECT_EQ(square->pixelWidth(), 200);
    EXPECT_EQ(square->pixelHeight(), 200);
    EXPECT_EQ(square->scale(), 2);
    // The picture's column 150 (the edge of red and green) lies at the square's column 50.
    EXPECT_TRUE(near(square->pixel(49, 10), UI::Color::rgb(1, 0, 0)));
    EXPECT_TRUE(near(square->pixel(50, 10), UI::Color::rgb(0, 1, 0)));
    EXPECT_TRUE(near(square->pixel(199, 149), UI::Color::rgb(0, 1, 0)));
    EXPECT_EQ(square->pixel(199, 150).alpha, 0);
}

// A bitmap written as a PNG (its rows deflated in bands, each on a thread) reads back pixel for
// pixel, opaque or with transparent and half-transparent pixels, whatever the number of bands.
TEST_F(ImageLoadingTest, AWrittenPngReadsBackPixelForPixel)
{
    struct Case {
        char const* what;
        int width, height;
        bool transparent;
    };
    for (auto const& c : std::vector<Case> { { "one row", 7, 1, false }, { "one band", 50, 40, true }, { "many bands", 301, 1000, false },
             { "many bands, transparent", 301, 1000, true } }) {
        SCOPED_TRACE(c.what);
        auto image = UI::Painter::renderImage({ double(c.width), double(c.height) }, 1, [&](UI::Painter& p) {
            for (int y = 0; y < c.height; y += 3) {
                for (int x = 0; x < c.width; x += 5) {
                    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
                    double alpha = c.transparent ? double(h % 3) / 2 : 1;
                    p.fillRect({ double(x), double(y), 5, 3 }, UI::Color::rgb255(int(h % 256), int((h >> 8) % 256), int((h >> 16) % 256), alpha));
                }
            }
        });
        auto path = Foundation::Paths::join(folder, "written.png");
        ASSERT_TRUE(image->writePNG(path));
        auto back = UI::Image::imageWithContentsOfFile(path);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->pixelWidth(), c.width);
        ASSERT_EQ(back->pixelHeight(), c.height);
        int differing = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                differing += near(back->pixel(x, y), image->pixel(x, y), 0.01) ? 0 : 1;
        }
        EXPECT_EQ(differing, 0);
    }
}

}
