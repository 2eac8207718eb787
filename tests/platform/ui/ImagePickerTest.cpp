// The photo library and the image picker: which files the library shows, how every picture is
// guarded before it is decoded, the grid in a popover, the camera stand-in and what the delegate hears.
#include "UITestSupport.h"

#include <support/HeldDecodeWorkers.h>
#include <support/LabelFit.h>
#include <support/PictureFixtures.h>
#include <ui/ActivityIndicator.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/ImageCropView.h>
#include <ui/ImagePickerController.h>
#include <ui/Label.h>
#include <ui/MovieFrames.h>
#include <ui/MovieTrimming.h>
#include <ui/TableView.h>
#include <ui/LayoutCheck.h>
#include <ui/Painter.h>
#include <ui/PopoverController.h>
#include <ui/SystemWords.h>
#include <ui/Window.h>

#include <foundation/DeviceInfo.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>

#include <foundation/RunLoop.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using UI::ImagePickerController;
using UI::PhotoLibrary;

namespace {

// A picture whose left half is red and right half blue.
Foundation::Data picture(int width, int height, std::string const& format = "jpeg")
{
    auto image = UI::Painter::renderImage({ double(width), double(height) }, 1, [&](UI::Painter& p) {
        p.fillRect({ 0, 0, width / 2.0, double(height) }, UI::Color::rgb(1, 0, 0));
        p.fillRect({ width / 2.0, 0, width / 2.0, double(height) }, UI::Color::rgb(0, 0, 1));
    });
    return image->encoded(format, 95);
}

// A full-length figure, 60 x 150: the head (red) in the top 50 rows, the body (green) in the middle
// 50, the feet (blue) in the bottom 50.
Foundation::Data fullLength()
{
    auto image = UI::Painter::renderImage({ 60, 150 }, 1, [](UI::Painter& p) {
        p.fillRect({ 0, 0, 60, 50 }, UI::Color::rgb(1, 0, 0));
        p.fillRect({ 0, 50, 60, 50 }, UI::Color::rgb(0, 1, 0));
        p.fillRect({ 0, 100, 60, 50 }, UI::Color::rgb(0, 0, 1));
    });
    return image->encoded("png");
}

UI::Color const Head = UI::Color::rgb(1, 0, 0);
UI::Color const Body = UI::Color::rgb(0, 1, 0);
UI::Color const Feet = UI::Color::rgb(0, 0, 1);

// The same JPEG with an EXIF block saying "turn a quarter clockwise to show".
Foundation::Data withOrientation(Foundation::Data jpeg, uint8_t orientation)
{
    Foundation::Data tiff = { 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0 };
    Foundation::Data app1 = { 'E', 'x', 'i', 'f', 0, 0 };
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    Foundation::Data segment = { 0xff, 0xe1, uint8_t((app1.size() + 2) >> 8), uint8_t(app1.size() + 2) };
    segment.insert(segment.end(), app1.begin(), app1.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

class Recorder : public UI::ImagePickerControllerDelegate {
public:
    void didFinishPickingMediaWithInfo(ImagePickerController&, UI::ImagePickerInfo const& info) override { picks.push_back(info); }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
    bool shouldPickFilm(ImagePickerController&, std::string const& path, uint64_t size) override
    {
        judged.emplace_back(path, size);
        return size <= largestFilm;
    }
    std::vector<UI::ImagePickerInfo> picks;
    int cancels { 0 };
    std::vector<std::pair<std::string, uint64_t>> judged;
    uint64_t largestFilm { UINT64_MAX };
};

class ImagePickerTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        root = std::filesystem::temp_directory_path() / ("zelvo-photos-" + Foundation::Digest::uuidString());
        library = root / "Pictures";
        std::filesystem::create_directories(library / "Album");
        Foundation::Paths::setHome((root / "home").string());
        Foundation::Settings::setOverride(PhotoLibrary::PathSetting, library.string());
        write("a-good.jpg", picture(60, 40));
        write("b-cut.jpg", [] {
            auto d = picture(60, 40);
            d.resize(d.size() * 2 / 3);
            return d;
        }());
        write("c-text.jpg", Foundation::Data { 'h', 'e', 'l', 'l', 'o', '\n' });
        write("d-huge.png", TestSupport::pngDeclaring(40000, 40000));
        write("e-good.PNG", picture(30, 50, "png"));
        write(".hidden.jpg", picture(8, 8));
        write("notes.txt", Foundation::Data { 'x' });
        write("Album/inner.jpg", picture(8, 8));
        write("film.mp4", Foundation::Data { 0, 0, 0, 24, 'f', 't', 'y', 'p' });
        std::filesystem::create_symlink(library / "a-good.jpg", library / "f-link.jpg");
        screen = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(screen);
        driver.wait(1);
    }
    void TearDown() override
    {
        picker.reset();
        popover.reset();
        screen.reset();
        UI::CameraDevice::install(nullptr);
        UI::MovieFrames::install(nullptr);
        Foundation::Settings::reload();
        Foundation::Paths::setHome({});
        UITest::TearDown();
        std::filesystem::remove_all(root);
    }

    void write(std::string const& name, Foundation::Data const& data)
    {
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically((library / name).string(), data));
    }

    // The picker in a popover, as the forms show the library.
    void showLibrary(std::vector<std::string> types = { ImagePickerController::ImageType })
    {
        picker = std::make_shared<ImagePickerController>();
        picker->setMediaTypes(std::move(types));
        picker->setDelegate(&recorder);
        popover = std::make_shared<UI::PopoverController>(picker);
        popover->presentPopoverFromRect({ 0, 0, 1, 1 }, screen->view().get(), UI::PopoverArrowDirectionAny, false);
        driver.wait(1);
    }

    size_t indexOf(std::string const& name) const
    {
        auto const& items = picker->libraryItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].name == name)
                return i;
        }
        ADD_FAILURE() << name << " is not listed";
        return items.size();
    }

    // The tap, and the wait for the picture it picked to be decoded, or the film it picked to be
    // copied and checked (off the window's thread).
    bool tapTile(std::string const& name)
    {
        return driver.tapTag(1000 + int(indexOf(name)))
            && Foundation::RunLoop::main().runUntil([&] { return !picker->isPicking() && !picker->isCheckingFilm(); }, 30);
    }
    // The files in the home's temporary folder.
    std::vector<std::string> temporaryFiles() const { return Foundation::FileSystem::list(Foundation::Paths::tmp()); }

    std::filesystem::path root;
    std::filesystem::path library;
    std::shared_ptr<UI::ViewController> screen;
    std::shared_ptr<ImagePickerController> picker;
    std::shared_ptr<UI::PopoverController> popover;
    Recorder recorder;
};

TEST_F(ImagePickerTest, LibraryListsOnlyRegularPictureFilesByName)
{
    auto names = [](std::vector<PhotoLibrary::Item> const& items) {
        std::vector<std::string> out;
        for (auto const& item : items)
            out.push_back(item.name);
        return out;
    };
    EXPECT_EQ(names(PhotoLibrary::items(library.string(), true, false)),
        (std::vector<std::string> { "a-good.jpg", "b-cut.jpg", "c-text.jpg", "d-huge.png", "e-good.PNG" }));
    EXPECT_EQ(names(PhotoLibrary::items(library.string(), false, true)), (std::vector<std::string> { "film.mp4" }));
    EXPECT_TRUE(PhotoLibrary::items((library / "missing").string(), true, true).empty());
    EXPECT_EQ(PhotoLibrary::folder(), library.string());
}

TEST_F(ImagePickerTest, DecodingRefusesWhatIsNotACompletePictureOfSaneSize)
{
    ASSERT_EQ(::mkfifo((library / "pipe.jpg").c_str(), 0600), 0);
    // A sparse file: larger than the cap without writing its bytes.
    {
        int fd = ::open((library / "big.jpg").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(PhotoLibrary::MaximumFileSize + 1)), 0);
        ::close(fd);
    }
    auto cutPNG = picture(30, 50, "png");
    cutPNG.resize(cutPNG.size() - 20);
    write("cut.png", cutPNG);

    struct Case {
        char const* name;
        std::optional<PhotoLibrary::Error> error;
    };
    for (auto const& c : std::vector<Case> {
             { "a-good.jpg", std::nullopt },
             { "e-good.PNG", std::nullopt },
             { "b-cut.jpg", PhotoLibrary::Error::Incomplete },
             { "cut.png", PhotoLibrary::Error::Incomplete },
             { "c-text.jpg", PhotoLibrary::Error::NotAPicture },
             { "d-huge.png", PhotoLibrary::Error::TooManyPixels },
             { "f-link.jpg", PhotoLibrary::Error::NotARegularFile },
             { "pipe.jpg", PhotoLibrary::Error::NotARegularFile },
             { "Album", PhotoLibrary::Error::NotARegularFile },
             { "big.jpg", PhotoLibrary::Error::TooLarge },
         }) {
        auto decoded = PhotoLibrary::decodeFile((library / c.name).string());
        EXPECT_EQ(decoded.error, c.error) << c.name;
        EXPECT_EQ(bool(decoded), !c.error) << c.name;
    }
}

TEST_F(ImagePickerTest, PicturesComeOutUprightAndFitted)
{
    auto plain = PhotoLibrary::decodeData(picture(60, 40));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.image->pixelWidth(), 60);
    EXPECT_EQ(plain.image->pixelHeight(), 40);

    // Orientation 6: stored sideways, shown turned a quarter clockwise, so the red half ends on top.
    auto turned = PhotoLibrary::decodeData(withOrientation(picture(60, 40), 6));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned.image->pixelWidth(), 40);
    EXPECT_EQ(turned.image->pixelHeight(), 60);
    EXPECT_TRUE(near(turned.image->pixel(20, 5), UI::Color::rgb(1, 0, 0), 0.1));
    EXPECT_TRUE(near(turned.image->pixel(20, 55), UI::Color::rgb(0, 0, 1), 0.1));

    auto fitted = PhotoLibrary::decodeData(picture(600, 400), 150);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted.image->pixelWidth(), 150);
    EXPECT_EQ(fitted.image->pixelHeight(), 100);
}

// A picked picture comes with a copy made on the decode's thread for the box the editing step shows
// it in, when the picture is well larger than that box; the editing step draws that copy while it
// suits the size it shows the picture at, and scales the picture itself when it does not.
TEST_F(ImagePickerTest, APickedPictureComesWithACopyForTheScreen)
{
    auto path = (library / "g-wide.jpg").string();
    write("g-wide.jpg", picture(600, 400));
    struct Case {
        int boxWidth, boxHeight;
        int shownWidth, shownHeight;
    };
    for (auto const& c : { Case { 200, 200, 200, 134 }, Case { 150, 300, 150, 100 }, Case { 0, 0, 0, 0 }, Case { 450, 300, 0, 0 } }) {
        SCOPED_TRACE(std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight));
        auto decoded = PhotoLibrary::decodeFile(path, 4096, c.boxWidth, c.boxHeight);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.image->pixelWidth(), 600);
        if (!c.shownWidth) {
            EXPECT_FALSE(decoded.shown);
            continue;
        }
        ASSERT_TRUE(decoded.shown);
        EXPECT_EQ(decoded.shown->pixelWidth(), c.shownWidth);
        EXPECT_EQ(decoded.shown->pixelHeight(), c.shownHeight);
        // The same picture, smaller: red on the left, blue on the right.
        EXPECT_TRUE(near(decoded.shown->pixel(c.shownWidth / 4, c.shownHeight / 2), UI::Color::rgb(1, 0, 0), 0.1));
        EXPECT_TRUE(near(decoded.shown->pixel(c.shownWidth * 3 / 4, c.shownHeight / 2), UI::Color::rgb(0, 0, 1), 0.1));
    }

    // A copy told apart from the picture by its colour: drawn while it suits the view's size.
    auto filled = [](int width, int height, UI::Color colour) {
        return UI::Painter::renderImage({ double(width), double(height) }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, double(width), double(height) }, colour); });
    };
    UI::ImageCropView crop({ 0, 0, 232, 232 });
    auto box = crop.shownPixelBox();
    ASSERT_GT(box.width, 0);
    int side = int(box.width);
    auto green = UI::Color::rgb(0, 1, 0);
    crop.setImage(filled(side * 3, side * 3, UI::Color::rgb(0, 0, 1)), filled(side, side, green));
    auto middle = [&] {
        auto shot = crop.snapshotImage(std::max(1.0, Foundation::DeviceInfo::scale()));
        return shot ? shot->pixel(shot->pixelWidth() / 2, shot->pixelHeight() / 2) : UI::Color::black();
    };
    EXPECT_TRUE(near(middle(), green, 0.1));
    crop.setImage(filled(side * 3, side * 3, UI::Color::rgb(0, 0, 1)), filled(side / 2, side / 2, green));
    EXPECT_TRUE(near(middle(), UI::Color::rgb(0, 0, 1), 0.1));

    // Through the picker: the editing step's view gets the copy of the picture picked.
    write("h-large.jpg", picture(1800, 1200));
    showLibrary();
    picker->setAllowsEditing(true);
    ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("h-large.jpg"))));
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !picker->isPicking(); }, 30));
    ASSERT_TRUE(picker->cropView() && picker->cropView()->image());
    auto expected = picker->cropView()->shownPixelBox();
    auto decoded = PhotoLibrary::decodeFile((library / "h-large.jpg").string(), 4096, int(expected.width), int(expected.height));
    ASSERT_TRUE(decoded.shown);
    auto const& shown = picker->cropView()->shownImage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), decoded.shown->pixelWidth());
    EXPECT_EQ(shown->pixelHeight(), decoded.shown->pixelHeight());
}

TEST_F(ImagePickerTest, LibraryGridPicksThroughTheDriverAndRefusesBadFiles)
{
    showLibrary();
    ASSERT_EQ(picker->libraryItems().size(), 5u);
    EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-library.png")));

    for (auto const* bad : { "b-cut.jpg", "c-text.jpg", "d-huge.png" }) {
        ASSERT_TRUE(tapTile(bad)) << bad;
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert) << bad;
        EXPECT_EQ(alert->title(), "Cannot Use This Picture");
        EXPECT_TRUE(driver.answerAlert("OK"));
        EXPECT_TRUE(recorder.picks.empty());
        EXPECT_TRUE(popover->isPopoverVisible());
    }

    ASSERT_TRUE(tapTile("e-good.PNG"));
    ASSERT_EQ(recorder.picks.size(), 1u);
    auto const& info = recorder.picks[0];
    EXPECT_EQ(info.mediaType, ImagePickerController::ImageType);
    ASSERT_TRUE(info.originalImage);
    EXPECT_EQ(info.originalImage->pixelWidth(), 30);
    EXPECT_EQ(info.originalImage->pixelHeight(), 50);
    EXPECT_FALSE(info.editedImage);
    EXPECT_EQ(info.referenceURL, (library / "e-good.PNG").string());

    ASSERT_TRUE(driver.tapText("Cancel"));
    EXPECT_EQ(recorder.cancels, 1);
}

TEST_F(ImagePickerTest, FilmsArePickedAsCopies)
{
    showLibrary({ ImagePickerController::ImageType, ImagePickerController::MovieType });
    ASSERT_EQ(picker->libraryItems().size(), 6u);
    ASSERT_TRUE(tapTile("film.mp4"));
    ASSERT_EQ(recorder.picks.size(), 1u);
    auto const& info = recorder.picks[0];
    EXPECT_EQ(info.mediaType, ImagePickerController::MovieType);
    EXPECT_FALSE(info.originalImage);
    EXPECT_NE(info.mediaURL, (library / "film.mp4").string());
    EXPECT_EQ(Foundation::FileSystem::readFile(info.mediaURL), Foundation::FileSystem::readFile((library / "film.mp4").string()));
    EXPECT_FALSE(info.mediaDuration) << "no step read it";
    ASSERT_EQ(recorder.judged.size(), 1u);
    EXPECT_EQ(recorder.judged[0], std::make_pair((library / "film.mp4").string(), uint64_t(8)));
}

// A film is judged by its file before anything copies or reads it: one the delegate refuses, or one
// past the library's own cap, is never copied, and the grid stays. Sparse files: nothing is read.
TEST_F(ImagePickerTest, AFilmIsJudgedByItsSizeBeforeItIsCopied)
{
    for (auto const& [name, size] : { std::pair { "huge.mp4", PhotoLibrary::MaximumMovieFileSize + 1 }, std::pair { "large.mp4", uint64_t(900) << 20 } }) {
        { std::ofstream sparse(library / name, std::ios::binary); }
        std::filesystem::resize_file(library / name, size);
    }
    recorder.largestFilm = 200ull << 20;
    showLibrary({ ImagePickerController::MovieType });
    ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("huge.mp4"))));
    EXPECT_FALSE(picker->isCheckingFilm());
    EXPECT_TRUE(driver.answerAlert("OK")) << "the library's own cap is told";
    EXPECT_TRUE(recorder.judged.empty());

    ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("large.mp4"))));
    EXPECT_FALSE(picker->isCheckingFilm());
    ASSERT_EQ(recorder.judged.size(), 1u);
    EXPECT_EQ(recorder.judged[0].second, uint64_t(900) << 20);
    EXPECT_TRUE(recorder.picks.empty());
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_EQ(picker->topViewController()->className(), "ImagePickerLibraryScreen");
}

// Stands in for the media layer's maker of films' pictures: each picture asked for waits for the test
// to answer it, as the maker answers on the main thread once a worker has made it.
class HeldFrames final : public UI::MovieFrames {
public:
    struct Request {
        std::string path;
        double seconds;
        int maximumSide;
        Completion completion;
        std::weak_ptr<void> token;
    };
    std::shared_ptr<void> frameOfMovie(std::string const& path, double seconds, int maximumSide, Completion completion) override
    {
        auto token = std::make_shared<int>(0);
        requests.push_back({ path, seconds, maximumSide, std::move(completion), token });
        return token;
    }
    // Only while its token is held, once.
    void answer(size_t index, UI::ImageRef const& picture)
    {
        auto& request = requests.at(index);
        auto held = request.token.lock();
        if (!held || !request.completion)
            return;
        auto done = std::exchange(request.completion, nullptr);
        done(picture);
    }
    size_t indexOf(std::string const& path) const
    {
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].path == path)
                return i;
        }
        ADD_FAILURE() << "no picture asked for " << path;
        return requests.size();
    }
    std::vector<Request> requests;
};

// The picture view of a film's tile, filling it.
UI::ImageView* filmPicture(UI::View* tile)
{
    if (!tile)
        return nullptr;
    for (auto const& child : tile->subviews()) {
        auto* picture = dynamic_cast<UI::ImageView*>(child.get());
        if (picture && picture->frame() == tile->bounds())
            return picture;
    }
    return nullptr;
}

// A film's tile shows at once, its whole name in a band at its foot (a long one shortened in the
// middle), and its picture when the maker, which works off the window's thread, has made it: once a
// film, however often its row is made again. A film with no picture keeps its dark tile; a picker
// that goes drops the pictures it still waits for.
TEST_F(ImagePickerTest, FilmTilesShowAtOnceAndTheirPictureWhenMade)
{
    auto frames = std::make_shared<HeldFrames>();
    UI::MovieFrames::install(frames);
    write("Evening practice by the lake, second part.mov", Foundation::Data { 0, 0, 0, 24, 'f', 't', 'y', 'p' });
    write("z-broken.mp4", Foundation::Data { 'x' });
    showLibrary({ ImagePickerController::MovieType });
    UI::Application::shared().window().layoutIfNeeded();
    ASSERT_EQ(picker->libraryItems().size(), 3u);
    ASSERT_EQ(frames->requests.size(), 3u);
    std::string film = (library / "film.mp4").string();
    std::string longName = (library / "Evening practice by the lake, second part.mov").string();
    std::string broken = (library / "z-broken.mp4").string();
    for (auto const& request : frames->requests) {
        EXPECT_EQ(request.seconds, 0) << request.path;
        EXPECT_GE(request.maximumSide, 2 * ImagePickerController::TileSize) << request.path;
    }
    auto* tile = driver.findByTag(1000 + int(indexOf("film.mp4")));
    ASSERT_TRUE(tile);
    auto* picture = filmPicture(tile);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->image()) << "the tile shows before its picture is made";
    auto* name = driver.findOf<UI::Label>([](UI::Label& label) { return label.text() == "film.mp4"; });
    ASSERT_TRUE(name);
    EXPECT_TRUE(TestSupport::showsWholeText(*name));
    EXPECT_LE(name->effectiveFont().lineHeight(), name->bounds().height()) << "not cut at the top or the bottom";
    EXPECT_TRUE(driver.layoutFaults().empty()) << driver.dump();

    auto red = UI::Painter::renderImage({ 40, 30 }, 1, [](UI::Painter& p) { p.fillRect({ 0, 0, 40, 30 }, UI::Color::rgb(1, 0, 0)); });
    frames->answer(frames->indexOf(film), red);
    frames->answer(frames->indexOf(broken), nullptr);
    EXPECT_EQ(picture->image(), red);
    EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-films.png")));

    // Rows made again show the picture at once and ask for nothing more.
    auto* grid = driver.findOf<UI::TableView>();
    ASSERT_TRUE(grid);
    grid->reloadData();
    UI::Application::shared().window().layoutIfNeeded();
    EXPECT_EQ(frames->requests.size(), 3u);
    auto* again = filmPicture(driver.findByTag(1000 + int(indexOf("film.mp4"))));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image(), red);
    auto* brokenPicture = filmPicture(driver.findByTag(1000 + int(indexOf("z-broken.mp4"))));
    ASSERT_TRUE(brokenPicture);
    EXPECT_FALSE(brokenPicture->image());
    // The picture still asked for reaches the tile made since.
    frames->answer(frames->indexOf(longName), red);
    auto* longPicture = filmPicture(driver.findByTag(1000 + int(indexOf("Evening practice by the lake, second part.mov"))));
    ASSERT_TRUE(longPicture);
    EXPECT_EQ(longPicture->image(), red);
    EXPECT_TRUE(driver.layoutFaults().empty()) << driver.dump();

    // A grid covered by a step, or closed while its owner keeps the picker, drops what it waits for
    // (a film's process ends then); shown again, it asks again for the tiles in sight.
    grid->reloadData();
    write("new.mp4", Foundation::Data { 'n' });
    picker->setMediaTypes({ ImagePickerController::MovieType });
    UI::Application::shared().window().layoutIfNeeded();
    ASSERT_EQ(frames->requests.size(), 7u) << "a new grid asks again";
    picker->pushViewController(std::make_shared<UI::ViewController>(), false);
    driver.wait(1);
    for (size_t i = 3; i < 7; ++i)
        EXPECT_TRUE(frames->requests[i].token.expired()) << frames->requests[i].path;
    picker->popViewControllerAnimated(false);
    driver.wait(1);
    UI::Application::shared().window().layoutIfNeeded();
    ASSERT_EQ(frames->requests.size(), 11u);
    std::string shownAgain = std::filesystem::path(frames->requests[9].path).filename().string();
    frames->answer(9, red);
    auto* answeredAgain = filmPicture(driver.findByTag(1000 + int(indexOf(shownAgain))));
    ASSERT_TRUE(answeredAgain);
    EXPECT_EQ(answeredAgain->image(), red);
    popover->dismissPopoverAnimated(false);
    driver.wait(1);
    for (size_t i = 7; i < frames->requests.size(); ++i)
        EXPECT_TRUE(frames->requests[i].token.expired()) << frames->requests[i].path;
}

// Stands in for the media layer's check and trim step: a check that answers on a later turn with
// the verdict set (or waits for the test while held), a plain screen, and the completion kept for the
// test to call as the step's Cancel or Choose would.
class TrimStep final : public UI::MovieTrimming {
public:
    std::shared_ptr<void> checkFilm(Film const& film, CheckEnd end) override
    {
        checked.push_back(film);
        auto token = std::make_shared<CheckEnd>(std::move(end));
        checks.push_back(token);
        if (!hold) {
            std::weak_ptr<CheckEnd> weak = token;
            Foundation::RunLoop::main().performLater([this, weak] { answer(weak); });
        }
        return token;
    }
    std::shared_ptr<UI::ViewController> makeTrimScreen(Film const& film, Facts const& facts, Completion done) override
    {
        films.push_back(film);
        EXPECT_EQ(facts.duration, 5);
        if (cannotShow)
            return nullptr;
        completion = std::move(done);
        screen = std::make_shared<UI::ViewController>();
        return screen;
    }
    // The last check, only while its token is held.
    void answerLast() { answer(checks.back()); }
    void finish(std::optional<std::string> const& film)
    {
        auto done = std::exchange(completion, nullptr);
        ASSERT_TRUE(done);
        done(film);
    }
    std::vector<Film> checked;
    std::vector<std::weak_ptr<CheckEnd>> checks;
    std::vector<Film> films;
    Completion completion;
    std::shared_ptr<UI::ViewController> screen;
    bool cannotShow { false };
    bool hold { false };
    Verdict verdict { Verdict::Readable };

private:
    void answer(std::weak_ptr<CheckEnd> const& weak)
    {
        auto held = weak.lock();
        if (held && *held)
            std::exchange(*held, nullptr)({ verdict, verdict == Verdict::Readable ? Facts { 5, 320, 240, true, {} } : Facts {} });
    }
};

// With editing allowed a film goes through its check, then the trim step: Cancel goes back to the
// grid and drops the copy, a film left whole is the copy itself with the length its check read, a
// trimmed one is the step's new file and the copy goes. Without editing, or for a film the step
// cannot show, the film is handed over whole.
TEST_F(ImagePickerTest, LibraryFilmsGoThroughTheTrimStep)
{
    auto step = std::make_shared<TrimStep>();
    UI::MovieTrimming::install(step);
    showLibrary({ ImagePickerController::MovieType });
    picker->setAllowsEditing(true);
    std::string original = (library / "film.mp4").string();

    ASSERT_TRUE(tapTile("film.mp4"));
    ASSERT_EQ(step->films.size(), 1u);
    EXPECT_EQ(step->films[0].name, "film.mp4");
    std::string copy = step->films[0].path;
    ASSERT_EQ(step->checked.size(), 1u);
    EXPECT_EQ(step->checked[0].path, copy) << "the copy is what is checked";
    EXPECT_NE(copy, original);
    EXPECT_EQ(Foundation::FileSystem::readFile(copy), Foundation::FileSystem::readFile(original));
    EXPECT_EQ(picker->trimScreen(), step->screen.get());
    EXPECT_EQ(picker->topViewController(), step->screen.get());
    step->finish(std::nullopt);
    driver.wait(1);
    EXPECT_EQ(picker->topViewController()->className(), "ImagePickerLibraryScreen");
    EXPECT_FALSE(picker->trimScreen());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(recorder.picks.empty());
    EXPECT_EQ(recorder.cancels, 0);

    // Left whole: the copy as it is, with the length its check read.
    ASSERT_TRUE(tapTile("film.mp4"));
    step->finish(step->films[1].path);
    ASSERT_EQ(recorder.picks.size(), 1u);
    EXPECT_EQ(recorder.picks[0].mediaType, ImagePickerController::MovieType);
    EXPECT_EQ(recorder.picks[0].mediaURL, step->films[1].path);
    EXPECT_EQ(recorder.picks[0].referenceURL, original);
    EXPECT_EQ(recorder.picks[0].mediaDuration, 5);
    EXPECT_EQ(Foundation::FileSystem::readFile(recorder.picks[0].mediaURL), Foundation::FileSystem::readFile(original));

    // Trimmed: the step's file, of a length no check read, and the copy is gone.
    ASSERT_TRUE(tapTile("film.mp4"));
    std::string trimmed = Foundation::Paths::join(Foundation::Paths::tmp(), "trimmed-test.mp4");
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(trimmed, Foundation::Data { 't' }));
    step->finish(trimmed);
    ASSERT_EQ(recorder.picks.size(), 2u);
    EXPECT_EQ(recorder.picks[1].mediaURL, trimmed);
    EXPECT_FALSE(recorder.picks[1].mediaDuration);
    EXPECT_FALSE(std::filesystem::exists(step->films[2].path));

    // A step that cannot show the film hands it over whole, checked; a picker without editing hands
    // it over unchecked.
    step->cannotShow = true;
    ASSERT_TRUE(tapTile("film.mp4"));
    ASSERT_EQ(recorder.picks.size(), 3u);
    EXPECT_EQ(recorder.picks[2].mediaURL, step->films[3].path);
    EXPECT_EQ(recorder.picks[2].mediaDuration, 5);
    step->cannotShow = false;
    picker->setAllowsEditing(false);
    ASSERT_TRUE(tapTile("film.mp4"));
    EXPECT_EQ(step->films.size(), 4u);
    EXPECT_EQ(step->checked.size(), 4u);
    ASSERT_EQ(recorder.picks.size(), 4u);
    EXPECT_TRUE(std::filesystem::exists(recorder.picks[3].mediaURL));
    EXPECT_FALSE(recorder.picks[3].mediaDuration);

    // A picker that goes while its step shows leaves no copy behind.
    picker->setAllowsEditing(true);
    ASSERT_TRUE(tapTile("film.mp4"));
    std::string left = step->films.back().path;
    EXPECT_TRUE(std::filesystem::exists(left));
    popover->dismissPopoverAnimated(false);
    driver.wait(1);
    popover.reset();
    picker.reset();
    EXPECT_FALSE(std::filesystem::exists(left));
    step->completion = nullptr;
    UI::MovieTrimming::install(nullptr);
    for (auto const& pick : recorder.picks)
        std::filesystem::remove(pick.mediaURL);
}

// While a film is copied and checked a screen says so, with Cancel: the check is let go of, the copy
// goes and the grid shows again. A film its check does not find readable never reaches the trim
// step: it is refused with the check's reason, in the interface language, and nothing is kept.
TEST_F(ImagePickerTest, AFilmIsCheckedBeforeItsTrimStepAndRefusedWhenItCannotBeRead)
{
    using Verdict = UI::MovieTrimming::Verdict;
    auto step = std::make_shared<TrimStep>();
    UI::MovieTrimming::install(step);
    step->hold = true;
    showLibrary({ ImagePickerController::MovieType });
    picker->setAllowsEditing(true);
    ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("film.mp4"))));
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return step->checked.size() == 1; }, 30));
    EXPECT_TRUE(picker->isCheckingFilm());
    EXPECT_EQ(picker->topViewController()->className(), "ImagePickerFilmCheckScreen");
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("Checking the film...", "ImagePicker")));
    EXPECT_TRUE(driver.findByText("film.mp4"));
    EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-film-check.png")));
    // The film's name, the spinner and the words stay apart, one under the other, whatever size the
    // screen was made at and the popover gives it, in either orientation.
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        SCOPED_TRACE(int(orientation));
        driver.rotate(orientation);
        driver.wait(1);
        auto* name = driver.findByText("film.mp4");
        auto* spinner = driver.findOf<UI::ActivityIndicator>();
        auto* words = driver.findByText(Foundation::Strings::localized("Checking the film...", "ImagePicker"));
        ASSERT_TRUE(name && spinner && words);
        auto& window = UI::Application::shared().window();
        auto nameFrame = name->convertRect(name->bounds(), &window);
        auto spinnerFrame = spinner->convertRect(spinner->bounds(), &window);
        auto wordsFrame = words->convertRect(words->bounds(), &window);
        EXPECT_LE(nameFrame.maxY(), spinnerFrame.y());
        EXPECT_LE(spinnerFrame.maxY(), wordsFrame.y());
        EXPECT_TRUE(driver.layoutFaults().empty()) << driver.dump();
    }
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Cancel", "ImagePicker")));
    EXPECT_FALSE(picker->isCheckingFilm());
    EXPECT_TRUE(step->checks[0].expired()) << "the check is let go of";
    EXPECT_EQ(picker->topViewController()->className(), "ImagePickerLibraryScreen");
    EXPECT_TRUE(temporaryFiles().empty());

    struct Case {
        Verdict verdict;
        char const* reason;
    };
    Case const cases[] = {
        { Verdict::NoFilm, "The file holds no film." },
        { Verdict::NotReadHere, "The film could not be read here." },
        { Verdict::NotCheckedInTime, "The film could not be checked in time." },
    };
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        Foundation::Strings::setPreferredLanguages({ language });
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.reason);
            step->verdict = c.verdict;
            ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("film.mp4"))));
            ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !step->checks.back().expired() && *step->checks.back().lock(); }, 30));
            step->answerLast();
            EXPECT_FALSE(picker->isCheckingFilm());
            EXPECT_FALSE(picker->trimScreen());
            auto const& alerts = UI::Application::shared().visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), UI::SystemWords::text("Cannot Use This Film"));
            auto said = Foundation::Strings::localized(c.reason, "ImagePicker", language);
            EXPECT_EQ(alerts[0]->message(), said);
            if (std::string(language) != "en") {
                EXPECT_NE(said, Foundation::Strings::localized(c.reason, "ImagePicker", "en"));
            }
            ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));
            EXPECT_TRUE(temporaryFiles().empty());
        }
    }
    Foundation::Strings::setPreferredLanguages({});
    EXPECT_TRUE(step->films.empty());
    EXPECT_TRUE(recorder.picks.empty());
    UI::MovieTrimming::install(nullptr);
}

// However the picker is put away while a film is checked or trimmed (Escape, a touch beside its
// popover, the popover dismissed by its owner), the film's work ends as at its own Cancel: the check
// is let go of, the trim step goes, the copy is removed, nothing reaches the delegate and no alert
// comes later; shown again, the picker shows its grid.
TEST_F(ImagePickerTest, APickerPutAwayEndsTheWorkOnItsFilm)
{
    auto step = std::make_shared<TrimStep>();
    UI::MovieTrimming::install(step);
    step->hold = true;
    showLibrary({ ImagePickerController::MovieType });
    picker->setAllowsEditing(true);
    auto tapFilm = [&] {
        UI::Application::shared().window().layoutIfNeeded();
        return driver.tapTag(1000 + int(indexOf("film.mp4")));
    };
    auto showAgain = [&] {
        popover->presentPopoverFromRect({ 0, 0, 1, 1 }, screen->view().get(), UI::PopoverArrowDirectionAny, false);
        driver.wait(1);
        return picker->topViewController()->className();
    };
    using Way = std::function<bool()>;
    struct Case {
        char const* way;
        Way putAway;
    };
    Case const cases[] = {
        { "Escape", [&] { return driver.pressEscape(); } },
        { "a touch beside it", [&] { return driver.dismissPopover(); } },
        { "its owner", [&] { popover->dismissPopoverAnimated(true); return true; } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.way);
        // While the film is being checked: even a check that would still answer is let go of.
        step->hold = true;
        ASSERT_TRUE(tapFilm());
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !step->checks.empty() && !step->checks.back().expired(); }, 30));
        ASSERT_TRUE(picker->isCheckingFilm());
        ASSERT_TRUE(c.putAway());
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_FALSE(picker->isCheckingFilm());
        EXPECT_TRUE(step->checks.back().expired());
        driver.wait(30);
        EXPECT_TRUE(temporaryFiles().empty());
        EXPECT_EQ(showAgain(), "ImagePickerLibraryScreen");

        // While its trim step shows: the step is let go of with the copy.
        step->hold = false;
        ASSERT_TRUE(tapFilm());
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return picker->trimScreen() != nullptr; }, 30));
        std::weak_ptr<UI::ViewController> shown = step->screen;
        step->screen.reset();
        ASSERT_TRUE(c.putAway());
        EXPECT_FALSE(picker->trimScreen());
        driver.wait(30);
        EXPECT_TRUE(shown.expired()) << "nothing holds the step";
        EXPECT_TRUE(temporaryFiles().empty());
        EXPECT_TRUE(recorder.picks.empty());
        EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
        EXPECT_EQ(showAgain(), "ImagePickerLibraryScreen");
    }
    EXPECT_EQ(recorder.cancels, 0);
    step->completion = nullptr;
    UI::MovieTrimming::install(nullptr);
}

// So with a photo whose picture is still being decoded: put away any way, the pick ends, with its
// spinner or its editing step; the picture decoded after is dropped, nothing reaches the delegate,
// no alert comes, and shown again the picker shows its grid and takes a new pick.
TEST_F(ImagePickerTest, APickerPutAwayEndsThePickOfItsPhoto)
{
    showLibrary();
    auto showAgain = [&] {
        popover->presentPopoverFromRect({ 0, 0, 1, 1 }, screen->view().get(), UI::PopoverArrowDirectionAny, false);
        driver.wait(1);
        return picker->topViewController()->className();
    };
    using Way = std::function<bool()>;
    struct Case {
        char const* way;
        Way putAway;
    };
    Case const cases[] = {
        { "Escape", [&] { return driver.pressEscape(); } },
        { "a touch beside it", [&] { return driver.dismissPopover(); } },
        { "its owner", [&] { popover->dismissPopoverAnimated(true); return true; } },
    };
    for (auto const& c : cases) {
        for (bool editing : { false, true }) {
            SCOPED_TRACE(std::string(c.way) + (editing ? ", editing" : ""));
            picker->setAllowsEditing(editing);
            {
                // The decode waits behind the held workers until the picker is put away.
                TestSupport::HeldDecodeWorkers workers;
                UI::Application::shared().window().layoutIfNeeded();
                ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("a-good.jpg"))));
                ASSERT_TRUE(picker->isPicking());
                ASSERT_TRUE(c.putAway());
                EXPECT_FALSE(popover->isPopoverVisible());
                EXPECT_FALSE(picker->isPicking());
            }
            Pictures::DecodeQueue::waitUntilIdle();
            driver.wait(1);
            EXPECT_TRUE(recorder.picks.empty());
            EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
            EXPECT_EQ(showAgain(), "ImagePickerLibraryScreen");
            EXPECT_FALSE(picker->cropView());
            EXPECT_FALSE(driver.findOf<UI::ActivityIndicator>());
        }
    }
    picker->setAllowsEditing(false);
    ASSERT_TRUE(tapTile("a-good.jpg"));
    ASSERT_EQ(recorder.picks.size(), 1u);
    EXPECT_EQ(recorder.picks[0].referenceURL, (library / "a-good.jpg").string());
    EXPECT_EQ(recorder.cancels, 0);
}

// A film has one name in each language, the one the own-asana form gives it, in the picker's words
// (the library, the camera, the check and the trim step) as in the form's, and one title when it is
// refused, whichever refuses it.
TEST_F(ImagePickerTest, AFilmIsCalledByOneWordInEachLanguage)
{
    char const* const systemWords[] = { "Films", "Photos and Films", "No Films", "Films in %@ show here.", "No Photos or Films",
        "Pictures and films in %@ show here.", "Use Film", "Film recorded", "Cannot Use This Film", "The camera cannot record a film now.",
        "The film could not be completed.", "The disk has no room for a copy of the film.", "A copy of the film could not be written.",
        "Cannot Trim This Film", "The recorded film cannot be trimmed.", "The trimmed film could not be written. The disk may be full.",
        "The disk has no room for the trimmed film." };
    char const* const stepWords[] = { "Trim Film", "Checking the film...", "The file holds no film.", "The film could not be read here.",
        "The film could not be checked in time." };
    // The word the form does not use, where the language has two.
    struct Language {
        char const* code;
        char const* otherWord;
    };
    Language const languages[] = { { "en", "video" }, { "de", "video" }, { "es", "vídeo" }, { "fr", "vidéo" }, { "it", "video" }, { "ru", "видео" } };
    auto lowered = [](std::string text) {
        // Enough for the capitals the texts begin with.
        for (auto const& [upper, lower] : { std::pair { "V", "v" }, std::pair { "В", "в" } }) {
            for (size_t at = text.find(upper); at != std::string::npos; at = text.find(upper, at + 1))
                text.replace(at, std::strlen(upper), lower);
        }
        return text;
    };
    for (auto const& language : languages) {
        SCOPED_TRACE(language.code);
        Foundation::Strings::setPreferredLanguages({ language.code });
        std::vector<std::string> said;
        for (char const* english : systemWords)
            said.push_back(UI::SystemWords::text(english));
        for (char const* key : stepWords)
            said.push_back(Foundation::Strings::localized(key, "ImagePicker", language.code));
        for (auto const& text : said)
            EXPECT_EQ(lowered(text).find(language.otherWord), std::string::npos) << text;
        EXPECT_EQ(Foundation::Strings::localized("OwnAsanaVideoRefusedAlert", "Localizable", language.code), UI::SystemWords::text("Cannot Use This Film"));
        // The picker and the form say the same thing in the same words.
        for (auto const& [picker, form] : { std::pair { "Checking the film...", "OwnAsanaVideoChecking" },
                 std::pair { "The file holds no film.", "OwnAsanaVideoNoFilmReason" }, std::pair { "The film could not be read here.", "OwnAsanaVideoUnreadableReason" },
                 std::pair { "The film could not be checked in time.", "OwnAsanaVideoNotCheckedReason" } })
            EXPECT_EQ(Foundation::Strings::localized(picker, "ImagePicker", language.code), Foundation::Strings::localized(form, "Localizable", language.code));
    }
    Foundation::Strings::setPreferredLanguages({});
}

// The camera's film goes through the step as well: Cancel there goes back to the film recorded,
// which stays until it is used; a trimmed film replaces the recording.
TEST_F(ImagePickerTest, RecordedFilmsGoThroughTheTrimStep)
{
    auto step = std::make_shared<TrimStep>();
    UI::MovieTrimming::install(step);
    Foundation::Settings::setOverride(UI::CameraDevice::TestMovieSetting, (library / "film.mp4").string());
    picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerController::SourceType::Camera);
    picker->setMediaTypes({ ImagePickerController::MovieType });
    picker->setAllowsEditing(true);
    picker->setDelegate(&recorder);
    screen->presentModalViewController(picker, false);
    driver.wait(1);
    ASSERT_TRUE(driver.tapText("Record"));
    ASSERT_TRUE(driver.tapText("Stop"));
    ASSERT_TRUE(driver.tapText("Use Film"));
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !picker->isCheckingFilm(); }, 30));
    ASSERT_EQ(step->films.size(), 1u);
    EXPECT_EQ(step->films[0].name, "");
    std::string recording = step->films[0].path;
    step->finish(std::nullopt);
    driver.wait(1);
    EXPECT_TRUE(std::filesystem::exists(recording));
    EXPECT_TRUE(driver.findByText("Film recorded"));
    EXPECT_TRUE(recorder.picks.empty());

    ASSERT_TRUE(driver.tapText("Use Film"));
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !picker->isCheckingFilm(); }, 30));
    ASSERT_EQ(step->films.size(), 2u);
    EXPECT_EQ(step->films[1].path, recording);
    std::string trimmed = Foundation::Paths::join(Foundation::Paths::tmp(), "trimmed-camera.mp4");
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(trimmed, Foundation::Data { 't' }));
    step->finish(trimmed);
    ASSERT_EQ(recorder.picks.size(), 1u);
    EXPECT_EQ(recorder.picks[0].mediaURL, trimmed);
    EXPECT_FALSE(std::filesystem::exists(recording));
    std::filesystem::remove(trimmed);
    UI::MovieTrimming::install(nullptr);
}

// The library's title and its empty grid speak of what was asked for: a folder of pictures shows no
// film, and a picker for films must not say that photos are missing.
TEST_F(ImagePickerTest, TitleAndEmptyGridNameTheKindsAskedFor)
{
    using Types = std::vector<std::string>;
    std::filesystem::remove(library / "film.mp4");
    struct Case {
        Types types;
        char const* language;
        std::string title;
        std::string empty;
    };
    std::string folder = library.string();
    std::vector<Case> cases = {
        { { ImagePickerController::MovieType }, "en", "Films", "No Films\n\nFilms in " + folder + " show here." },
        { { ImagePickerController::MovieType }, "de", "Filme", "Keine Filme\n\nFilme im Ordner " + folder + " erscheinen hier." },
        { { ImagePickerController::MovieType }, "ru", "Фильмы", "Нет фильмов\n\nЗдесь появятся фильмы из папки " + folder + "." },
        { { ImagePickerController::ImageType }, "en", "Photos", "" },
        { { ImagePickerController::ImageType, ImagePickerController::MovieType }, "en", "Photos and Films", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.title);
        Foundation::Strings::setPreferredLanguages({ c.language });
        showLibrary(c.types);
        ASSERT_TRUE(picker->topViewController());
        EXPECT_EQ(picker->topViewController()->title(), c.title);
        EXPECT_EQ(picker->libraryItems().empty(), !c.empty.empty());
        if (!c.empty.empty()) {
            EXPECT_TRUE(driver.findByText(c.empty));
        }
        popover->dismissPopoverAnimated(false);
        driver.wait(1);
    }
    // No picture either: the grid for both kinds says that neither is there.
    Foundation::Strings::setPreferredLanguages({ "fr" });
    for (auto const& entry : std::filesystem::directory_iterator(library))
        std::filesystem::remove_all(entry.path());
    showLibrary({ ImagePickerController::ImageType, ImagePickerController::MovieType });
    EXPECT_EQ(picker->topViewController()->title(), "Photos et films");
    EXPECT_TRUE(driver.findByText("Aucune photo ni aucun film\n\nLes images et les films de " + folder + " s’affichent ici."));
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(ImagePickerTest, CameraExistsOnlyWithADeviceOrATestSource)
{
    using Source = ImagePickerController::SourceType;
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(Source::Camera));
    EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(Source::Camera).empty());

    Foundation::Settings::setOverride(UI::CameraDevice::TestPictureSetting, (library / "a-good.jpg").string());
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::Camera));
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(Source::Camera), std::vector<std::string> { ImagePickerController::ImageType });
    Foundation::Settings::setOverride(UI::CameraDevice::TestMovieSetting, (library / "film.mp4").string());
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(Source::Camera),
        (std::vector<std::string> { ImagePickerController::ImageType, ImagePickerController::MovieType }));
}

TEST_F(ImagePickerTest, CameraTakesAPictureOrAFilm)
{
    Foundation::Settings::setOverride(UI::CameraDevice::TestPictureSetting, (library / "a-good.jpg").string());
    Foundation::Settings::setOverride(UI::CameraDevice::TestMovieSetting, (library / "film.mp4").string());
    picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerController::SourceType::Camera);
    picker->setDelegate(&recorder);
    screen->presentModalViewController(picker, false);
    driver.wait(1);

    ASSERT_TRUE(driver.tapText("Take Photo"));
    ASSERT_TRUE(picker->shot());
    ASSERT_TRUE(driver.tapText("Retake"));
    EXPECT_FALSE(picker->shot());
    ASSERT_TRUE(driver.tapText("Take Photo"));
    EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-camera.png")));
    ASSERT_TRUE(driver.tapText("Use Photo"));
    ASSERT_EQ(recorder.picks.size(), 1u);
    EXPECT_EQ(recorder.picks[0].originalImage->pixelWidth(), 60);

    // The same picker set up for films records one.
    picker->setMediaTypes({ ImagePickerController::MovieType });
    driver.wait(1);
    EXPECT_FALSE(driver.findByText("Take Photo"));
    ASSERT_TRUE(driver.tapText("Record"));
    ASSERT_TRUE(driver.tapText("Stop"));
    ASSERT_TRUE(driver.tapText("Use Film"));
    ASSERT_EQ(recorder.picks.size(), 2u);
    EXPECT_EQ(recorder.picks[1].mediaType, ImagePickerController::MovieType);
    EXPECT_EQ(Foundation::FileSystem::readFile(recorder.picks[1].mediaURL), Foundation::FileSystem::readFile((library / "film.mp4").string()));
    std::filesystem::remove(recorder.picks[1].mediaURL);

    // A camera whose picture is not one gives an alert and no pick.
    Foundation::Settings::setOverride(UI::CameraDevice::TestPictureSetting, (library / "b-cut.jpg").string());
    picker->setMediaTypes({ ImagePickerController::ImageType });
    driver.wait(1);
    ASSERT_TRUE(driver.tapText("Take Photo"));
    EXPECT_TRUE(driver.answerAlert("OK"));
    EXPECT_FALSE(picker->shot());
    ASSERT_TRUE(driver.tapText("Cancel"));
    EXPECT_EQ(recorder.cancels, 1);
    EXPECT_EQ(recorder.picks.size(), 2u);
}


// The camera's buttons and words and the library's refusals speak the interface language, and every
// button's title fits its button.
TEST_F(ImagePickerTest, CameraAndRefusalsSpeakTheInterfaceLanguage)
{
    struct Case {
        char const* language;
        char const* take;
        char const* retake;
        char const* use;
        char const* refusal;
        char const* notAPicture;
        char const* ok;
    };
    Case const cases[] = {
        { "de", "Auslösen", "Wiederholen", "Verwenden", "Bild nicht verwendbar", "Die Datei ist kein JPEG- oder PNG-Bild.", "OK" },
        { "ru", "\u0421\u043D\u044F\u0442\u044C", "\u041F\u0435\u0440\u0435\u0441\u043D\u044F\u0442\u044C", "\u0412\u044B\u0431\u0440\u0430\u0442\u044C",
            "\u041D\u0435\u043B\u044C\u0437\u044F \u0438\u0441\u043F\u043E\u043B\u044C\u0437\u043E\u0432\u0430\u0442\u044C \u0438\u0437\u043E\u0431\u0440\u0430\u0436\u0435\u043D\u0438\u0435",
            "\u0424\u0430\u0439\u043B \u043D\u0435 \u044F\u0432\u043B\u044F\u0435\u0442\u0441\u044F \u0438\u0437\u043E\u0431\u0440\u0430\u0436\u0435\u043D\u0438\u0435\u043C JPEG \u0438\u043B\u0438 PNG.",
            "\u041E\u041A" },
        { "fr", "Prendre", "Reprendre", "Utiliser", "Image inutilisable", "Le fichier n\u2019est pas une image JPEG ou PNG.", "OK" },
        { "es", "Hacer foto", "Repetir", "Usar foto", "No se puede usar la imagen", "El archivo no es una imagen JPEG o PNG.", "Aceptar" },
        { "it", "Scatta", "Ripeti", "Usa foto", "Impossibile usare l\u2019immagine", "Il file non \u00E8 un\u2019immagine JPEG o PNG.", "OK" },
    };
    auto fits = [](UI::View* view) {
        auto* button = dynamic_cast<UI::Button*>(view);
        if (!button && view)
            button = dynamic_cast<UI::Button*>(view->superview());
        return button && button->titleLabel().font().sizeOfText(button->titleLabel().text()).width <= button->bounds().width() - 8;
    };
    Foundation::Settings::setOverride(UI::CameraDevice::TestPictureSetting, (library / "a-good.jpg").string());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.language);
        Foundation::Strings::setPreferredLanguages({ c.language });
        picker = std::make_shared<ImagePickerController>();
        picker->setSourceType(ImagePickerController::SourceType::Camera);
        picker->setDelegate(&recorder);
        screen->presentModalViewController(picker, false);
        driver.wait(1);
        EXPECT_TRUE(fits(driver.findByText(c.take)));
        ASSERT_TRUE(driver.tapText(c.take));
        EXPECT_TRUE(fits(driver.findByText(c.retake)));
        EXPECT_TRUE(fits(driver.findByText(c.use)));
        if (std::string(c.language) == "ru") {
            EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-camera-ru.png")));
        }
        screen->dismissModalViewControllerAnimated(false);
        driver.wait(1);

        showLibrary();
        ASSERT_TRUE(tapTile("c-text.jpg"));
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.refusal);
        EXPECT_EQ(alert->message(), c.notAPicture);
        EXPECT_TRUE(driver.answerAlert(c.ok));
        popover->dismissPopoverAnimated(false);
        driver.wait(1);
    }
    Foundation::Strings::setPreferredLanguages({});
}


// The square of the editing step, in the window's coordinates.
UI::Rect squareInWindow(UI::ImageCropView const& crop)
{
    return crop.convertRect(crop.cropRectInView(), nullptr);
}

// A picture picked with editing allowed is shown in the editing step first: Cancel goes back to the
// grid, Choose hands it over with the square as the edited image; left as it is, the square is the
// centred one, and moved to the top it holds the head.
// The picture picked is decoded off the window's thread: the editing step is there as the tap
// returns, with a spinner and nothing to choose yet, and gets the picture when its decode comes; a
// picker without editing hands it over then, a tap on another tile meanwhile changing nothing.
TEST_F(ImagePickerTest, APickLeavesTheWindowFreeWhileItsPictureIsDecoded)
{
    write("g-figure.png", fullLength());
    showLibrary();
    picker->setAllowsEditing(true);
    ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("g-figure.png"))));
    ASSERT_TRUE(picker->isPicking());
    EXPECT_EQ(picker->topViewController()->className(), "ImagePickerEditScreen");
    ASSERT_TRUE(picker->cropView());
    EXPECT_FALSE(picker->cropView()->image());
    EXPECT_TRUE(driver.findOf<UI::ActivityIndicator>());
    ASSERT_TRUE(driver.tapText("Choose"));
    EXPECT_TRUE(recorder.picks.empty());
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !picker->isPicking(); }, 30));
    ASSERT_TRUE(picker->cropView()->image());
    EXPECT_FALSE(driver.findOf<UI::ActivityIndicator>());
    ASSERT_TRUE(driver.tapText("Choose"));
    EXPECT_EQ(recorder.picks.size(), 1u);

    recorder.picks.clear();
    showLibrary();
    ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("g-figure.png"))));
    ASSERT_TRUE(picker->isPicking());
    EXPECT_TRUE(driver.findOf<UI::ActivityIndicator>());
    ASSERT_TRUE(driver.tapTag(1000 + int(indexOf("e-good.PNG"))));
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !picker->isPicking(); }, 30));
    ASSERT_EQ(recorder.picks.size(), 1u);
    EXPECT_EQ(recorder.picks[0].referenceURL, (library / "g-figure.png").string());
    EXPECT_FALSE(driver.findOf<UI::ActivityIndicator>());
}

TEST_F(ImagePickerTest, EditingStepHandsOverTheSquareTheUserChose)
{
    write("g-figure.png", fullLength());
    showLibrary();
    picker->setAllowsEditing(true);

    ASSERT_TRUE(tapTile("g-figure.png"));
    ASSERT_TRUE(picker->cropView());
    EXPECT_EQ(picker->topViewController()->className(), "ImagePickerEditScreen");
    EXPECT_TRUE(recorder.picks.empty());
    EXPECT_TRUE(driver.findByText("Move and Scale"));
    EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-editing.png")));
    ASSERT_TRUE(driver.tapText("Cancel"));
    driver.wait(1);
    EXPECT_FALSE(picker->cropView());
    EXPECT_EQ(picker->topViewController()->className(), "ImagePickerLibraryScreen");
    EXPECT_FALSE(picker->isNavigationBarHidden());
    EXPECT_TRUE(recorder.picks.empty());
    EXPECT_EQ(recorder.cancels, 0);

    // Left as it is: rows 45 to 104, the body with the last rows of the head and the first of the feet.
    ASSERT_TRUE(tapTile("g-figure.png"));
    ASSERT_TRUE(driver.tapText("Choose"));
    ASSERT_EQ(recorder.picks.size(), 1u);
    auto const& centred = recorder.picks[0];
    ASSERT_TRUE(centred.originalImage && centred.editedImage);
    EXPECT_EQ(centred.originalImage->pixelHeight(), 150);
    ASSERT_EQ(centred.editedImage->pixelWidth(), 60);
    ASSERT_EQ(centred.editedImage->pixelHeight(), 60);
    EXPECT_EQ(centred.referenceURL, (library / "g-figure.png").string());
    struct Row {
        int y;
        UI::Color color;
    };
    for (auto const& row : { Row { 0, Head }, Row { 4, Head }, Row { 5, Body }, Row { 54, Body }, Row { 55, Feet }, Row { 59, Feet } }) {
        EXPECT_TRUE(near(centred.editedImage->pixel(30, row.y), row.color)) << "row " << row.y;
        EXPECT_TRUE(near(centred.editedImage->pixel(0, row.y), row.color)) << "row " << row.y;
    }

    // Dragged up as far as it goes: the top 60 rows, the head and the top of the body.
    picker->cancelEditing();
    ASSERT_TRUE(tapTile("g-figure.png"));
    auto* crop = picker->cropView();
    ASSERT_TRUE(crop);
    UI::Rect square = squareInWindow(*crop);
    driver.drag(square.center(), { square.midX(), square.midY() - 400 });
    EXPECT_EQ(crop->cropRect(), UI::Rect(0, 0, 60, 60));
    ASSERT_TRUE(driver.tapText("Choose"));
    ASSERT_EQ(recorder.picks.size(), 2u);
    auto const& head = recorder.picks[1].editedImage;
    ASSERT_TRUE(head);
    for (auto const& row : { Row { 0, Head }, Row { 49, Head }, Row { 50, Body }, Row { 59, Body } })
        EXPECT_TRUE(near(head->pixel(30, row.y), row.color)) << "row " << row.y;

    // Without editing the picture is handed over at once, with no edited image.
    picker->cancelEditing();
    picker->setAllowsEditing(false);
    ASSERT_TRUE(tapTile("g-figure.png"));
    EXPECT_FALSE(picker->cropView());
    ASSERT_EQ(recorder.picks.size(), 3u);
    EXPECT_FALSE(recorder.picks[2].editedImage);
}

// The square is moved and scaled (a drag inside it, a drag on a corner, zoomBy for a pinch or the
// wheel) and stays a square inside the picture, no smaller than its minimum, whatever it is asked.
TEST_F(ImagePickerTest, CropSquareMovesAndScalesOnlyWithinThePicture)
{
    auto crop = std::make_shared<UI::ImageCropView>(UI::Rect { 0, 0, 400, 300 });
    screen->view()->addSubview(crop);
    crop->setImage(UI::Image::create(300, 200));
    ASSERT_EQ(crop->cropRect(), UI::Rect(50, 0, 200, 200));
    ASSERT_EQ(crop->minimumSide(), 20);
    // The picture lies in the view within its margins, 368 points wide.
    auto inView = [&](double x, double y) {
        UI::Rect shown = crop->imageRectInView();
        double points = shown.width() / 300;
        return UI::Point { shown.x() + x * points, shown.y() + y * points };
    };
    auto inWindow = [&](double x, double y) { return crop->convertPoint(inView(x, y), nullptr); };
    struct Step {
        char const* what;
        std::function<void()> act;
        UI::Rect expected;
    };
    Step const steps[] = {
        { "zoom in about the middle", [&] { crop->zoomBy(2, inView(150, 100)); }, { 100, 50, 100, 100 } },
        { "zoom in about the top left corner", [&] { crop->zoomBy(2, inView(100, 50)); }, { 100, 50, 50, 50 } },
        { "zoom in past the minimum", [&] { crop->zoomBy(1000, inView(100, 50)); }, { 100, 50, 20, 20 } },
        { "zoom out past the picture", [&] { crop->zoomBy(0.001, inView(110, 60)); }, { 10, 0, 200, 200 } },
        { "no factor", [&] { crop->zoomBy(0, inView(0, 0)); }, { 10, 0, 200, 200 } },
        { "a negative factor", [&] { crop->zoomBy(-2, inView(0, 0)); }, { 10, 0, 200, 200 } },
        { "not a number", [&] { crop->zoomBy(std::nan(""), inView(0, 0)); }, { 10, 0, 200, 200 } },
        { "endless", [&] { crop->zoomBy(INFINITY, inView(0, 0)); }, { 10, 0, 200, 200 } },
        { "moved beyond the left", [&] { crop->moveBy(-5000, 3); }, { 0, 0, 200, 200 } },
        { "set as a rectangle", [&] { crop->setCropRect({ 200, 100, 120, 60 }); }, { 230, 100, 60, 60 } },
        { "set beyond the picture", [&] { crop->setCropRect({ 280, 180, 90, 90 }); }, { 210, 110, 90, 90 } },
        { "moved by a drag inside it", [&] { driver.drag(inWindow(255, 155), inWindow(155, 55)); }, { 110, 10, 90, 90 } },
        { "bottom right corner dragged far out", [&] { driver.drag(inWindow(200, 100), inWindow(2000, 2000)); }, { 110, 10, 190, 190 } },
        { "top left corner dragged to the middle", [&] { driver.drag(inWindow(110, 10), inWindow(205, 105)); }, { 205, 105, 95, 95 } },
        { "a corner dragged past the opposite one", [&] { driver.drag(inWindow(300, 200), inWindow(0, 0)); }, { 205, 105, 20, 20 } },
    };
    for (auto const& step : steps) {
        step.act();
        UI::Rect r = crop->cropRect();
        EXPECT_NEAR(r.x(), step.expected.x(), 1) << step.what;
        EXPECT_NEAR(r.y(), step.expected.y(), 1) << step.what;
        EXPECT_NEAR(r.width(), step.expected.width(), 1) << step.what;
        EXPECT_EQ(r.width(), r.height()) << step.what;
        EXPECT_TRUE(r.x() >= 0 && r.y() >= 0 && r.maxX() <= 300 && r.maxY() <= 200 && r.width() >= 20) << step.what;
    }
    auto piece = crop->croppedImage();
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->pixelWidth(), 20);
    EXPECT_EQ(piece->pixelHeight(), 20);

    // The wheel under the pointer: a notch away from the user magnifies about the pointer, one
    // towards the user gives it back, and a sideways turn changes nothing but scrolls nothing either.
    crop->setCropRect({ 50, 0, 200, 200 });
    auto& app = UI::Application::shared();
    EXPECT_TRUE(app.sendWheel(inWindow(150, 100), 0, -UI::View::WheelStep));
    EXPECT_NEAR(crop->cropRect().width(), 200 / 1.1, 0.5);
    EXPECT_NEAR(crop->cropRect().center().x, 150, 0.5);
    EXPECT_NEAR(crop->cropRect().center().y, 100, 0.5);
    EXPECT_TRUE(app.sendWheel(inWindow(150, 100), 0, UI::View::WheelStep));
    EXPECT_NEAR(crop->cropRect().width(), 200, 0.5);
    EXPECT_TRUE(app.sendWheel(inWindow(150, 100), UI::View::WheelStep, 0));
    EXPECT_NEAR(crop->cropRect().width(), 200, 0.5);
}

// A frame of another shape than the square keeps that shape through every move, scale and corner
// drag, and starts as the largest of its shape in the middle.
TEST_F(ImagePickerTest, CropFrameKeepsTheShapeItIsGiven)
{
    auto crop = std::make_shared<UI::ImageCropView>(UI::Rect { 0, 0, 400, 300 });
    screen->view()->addSubview(crop);
    crop->setImage(UI::Image::create(300, 200));
    crop->setAspectRatio(2.0 / 3);
    auto inView = [&](double x, double y) {
        UI::Rect shown = crop->imageRectInView();
        double points = shown.width() / 300;
        return UI::Point { shown.x() + x * points, shown.y() + y * points };
    };
    auto inWindow = [&](double x, double y) { return crop->convertPoint(inView(x, y), nullptr); };
    double const third = 200.0 / 3;
    struct Step {
        char const* what;
        std::function<void()> act;
        UI::Rect expected;
    };
    Step const steps[] = {
        { "the centred frame, as tall as the picture", [] {}, { 83, 0, 2 * third, 200 } },
        { "zoom in about the middle", [&] { crop->zoomBy(2, inView(150, 100)); }, { 116.5, 50, third, 100 } },
        { "zoom in past the minimum", [&] { crop->zoomBy(1000, inView(116.5, 50)); }, { 116.5, 50, 20, 30 } },
        { "zoom out past the picture", [&] { crop->zoomBy(0.001, inView(120, 60)); }, { 120 - 3.5 * third / 10, 0, 2 * third, 200 } },
        { "moved beyond the right", [&] { crop->moveBy(5000, 0); }, { 300 - 2 * third, 0, 2 * third, 200 } },
        { "set as a wide rectangle", [&] { crop->setCropRect({ 0, 0, 300, 60 }); }, { 130, 0, 40, 60 } },
        { "bottom right corner dragged far out", [&] { driver.drag(inWindow(170, 60), inWindow(2000, 2000)); }, { 130, 0, 2 * third, 200 } },
        { "top left corner dragged inwards", [&] { driver.drag(inWindow(130, 0), inWindow(200, 100)); }, { 130 + third, 100, third, 100 } },
        { "an endless scale", [&] { crop->zoomBy(INFINITY, inView(0, 0)); }, { 130 + third, 100, third, 100 } },
    };
    for (auto const& step : steps) {
        step.act();
        UI::Rect r = crop->cropRect();
        EXPECT_NEAR(r.x(), step.expected.x(), 1) << step.what;
        EXPECT_NEAR(r.y(), step.expected.y(), 1) << step.what;
        EXPECT_NEAR(r.width(), step.expected.width(), 1) << step.what;
        EXPECT_NEAR(r.height(), step.expected.height(), 1) << step.what;
        EXPECT_NEAR(r.width() * 3, r.height() * 2, 0.01) << step.what;
        EXPECT_TRUE(r.x() >= 0 && r.y() >= 0 && r.maxX() <= 300 + 1e-9 && r.maxY() <= 200 + 1e-9) << step.what;
    }
    auto piece = crop->croppedImage();
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->pixelWidth(), 67);
    EXPECT_EQ(piece->pixelHeight(), 100);

    // A lying shape: the whole picture first, its shorter side (the height) held to the minimum.
    struct Shape {
        double aspect;
        UI::Rect centred;
        UI::Rect smallest;
    };
    for (auto const& shape : { Shape { 1.5, { 0, 0, 300, 200 }, { 135, 90, 30, 20 } }, Shape { 4, { 0, 62, 300, 75 }, { 110, 90, 80, 20 } } }) {
        SCOPED_TRACE(shape.aspect);
        crop->setAspectRatio(shape.aspect);
        EXPECT_EQ(crop->cropRect(), shape.centred);
        crop->zoomBy(1000, inView(150, 100));
        EXPECT_NEAR(crop->cropRect().x(), shape.smallest.x(), 1);
        EXPECT_NEAR(crop->cropRect().y(), shape.smallest.y(), 1);
        EXPECT_NEAR(crop->cropRect().width(), shape.smallest.width(), 0.01);
        EXPECT_NEAR(crop->cropRect().height(), shape.smallest.height(), 0.01);
    }
    // Shapes that are none are not taken.
    for (double bad : { 0.0, -1.0, std::nan(""), double(INFINITY) }) {
        crop->setAspectRatio(bad);
        EXPECT_EQ(crop->aspectRatio(), 4);
    }
}

// A caller that stores upright 2:3 pictures asks the editing step for that shape: a standing figure
// photographed in it is kept whole, head to feet, where the square would have cut both.
TEST_F(ImagePickerTest, EditingStepFramesTheShapeTheCallerStores)
{
    auto figure = UI::Painter::renderImage({ 60, 90 }, 1, [](UI::Painter& p) {
        p.fillRect({ 0, 0, 60, 30 }, Head);
        p.fillRect({ 0, 30, 60, 30 }, Body);
        p.fillRect({ 0, 60, 60, 30 }, Feet);
    });
    write("h-standing.png", figure->encoded("png"));
    showLibrary();
    picker->setAllowsEditing(true);
    picker->setEditingAspectRatio(2.0 / 3);
    ASSERT_TRUE(tapTile("h-standing.png"));
    ASSERT_TRUE(picker->cropView());
    EXPECT_EQ(picker->cropView()->cropRect(), UI::Rect(0, 0, 60, 90));
    EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-editing-upright.png")));
    ASSERT_TRUE(driver.tapText("Choose"));
    ASSERT_EQ(recorder.picks.size(), 1u);
    auto const& kept = recorder.picks[0].editedImage;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pixelWidth(), 60);
    EXPECT_EQ(kept->pixelHeight(), 90);
    EXPECT_TRUE(near(kept->pixel(30, 0), Head));
    EXPECT_TRUE(near(kept->pixel(30, 45), Body));
    EXPECT_TRUE(near(kept->pixel(30, 89), Feet));
}

// The camera's picture goes through the editing step too; Cancel there goes back to the shot. The
// step lays itself out in either orientation and keeps its square over the same part of the picture.
TEST_F(ImagePickerTest, CameraPictureIsEditedInEitherOrientation)
{
    write("g-figure.png", fullLength());
    Foundation::Settings::setOverride(UI::CameraDevice::TestPictureSetting, (library / "g-figure.png").string());
    picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerController::SourceType::Camera);
    picker->setAllowsEditing(true);
    picker->setDelegate(&recorder);
    screen->presentModalViewController(picker, false);
    driver.wait(1);
    ASSERT_TRUE(driver.tapText("Take Photo"));
    ASSERT_TRUE(driver.tapText("Use Photo"));
    driver.wait(1);
    auto* crop = picker->cropView();
    ASSERT_TRUE(crop);
    crop->zoomBy(1.5, crop->cropRectInView().center());
    crop->moveBy(0, 1000);
    UI::Rect chosen = crop->cropRect();
    EXPECT_EQ(chosen.maxY(), 150);

    auto& window = UI::Application::shared().window();
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        SCOPED_TRACE(int(orientation));
        ASSERT_TRUE(driver.rotate(orientation));
        driver.wait(1);
        window.layoutIfNeeded();
        EXPECT_EQ(crop->frame().width(), window.bounds().width());
        EXPECT_EQ(crop->cropRect(), chosen);
        UI::Rect square = crop->cropRectInView();
        EXPECT_TRUE(crop->bounds().contains(square.origin) && square.maxY() <= crop->bounds().maxY());
        for (auto const& fault : UI::LayoutCheck::run(window))
            ADD_FAILURE() << fault.description;
        EXPECT_TRUE(driver.savePNG(screenshotPath(orientation == UI::InterfaceOrientation::Portrait ? "image-picker-editing-portrait.png"
                                                                                                   : "image-picker-editing-landscape.png")));
    }
    ASSERT_TRUE(driver.tapText("Cancel"));
    driver.wait(1);
    EXPECT_TRUE(picker->shot());
    EXPECT_TRUE(driver.findByText("Retake"));
    ASSERT_TRUE(driver.tapText("Use Photo"));
    driver.wait(1);
    ASSERT_TRUE(driver.tapText("Choose"));
    ASSERT_EQ(recorder.picks.size(), 1u);
    ASSERT_TRUE(recorder.picks[0].editedImage);
    EXPECT_EQ(recorder.picks[0].editedImage->pixelWidth(), 60);
}

// The editing step's words come from the picker's strings table in every language and read whole.
TEST_F(ImagePickerTest, EditingStepSpeaksTheInterfaceLanguage)
{
    write("g-figure.png", fullLength());
    struct Case {
        char const* language;
        char const* hint;
        char const* cancel;
        char const* choose;
    };
    Case const cases[] = {
        { "en", "Move and Scale", "Cancel", "Choose" },
        { "de", "Bewegen und skalieren", "Abbrechen", "Auswählen" },
        { "es", "Mover y escalar", "Cancelar", "Elegir" },
        { "fr", "Déplacer et redimensionner", "Annuler", "Choisir" },
        { "it", "Sposta e ridimensiona", "Annulla", "Scegli" },
        { "ru", "\u041F\u0435\u0440\u0435\u043C\u0435\u0441\u0442\u0438\u0442\u0435 \u0438 \u043C\u0430\u0441\u0448\u0442\u0430\u0431\u0438\u0440\u0443\u0439\u0442\u0435",
            "\u041E\u0442\u043C\u0435\u043D\u0430", "\u0412\u044B\u0431\u0440\u0430\u0442\u044C" },
    };
    auto reads = [](UI::View* view) {
        auto* label = dynamic_cast<UI::Label*>(view);
        if (auto* button = dynamic_cast<UI::Button*>(view))
            label = &button->titleLabel();
        return label && TestSupport::showsWholeText(*label) && label->effectiveFont().pointSize() >= 10;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.language);
        Foundation::Strings::setPreferredLanguages({ c.language });
        showLibrary();
        picker->setAllowsEditing(true);
        ASSERT_TRUE(tapTile("g-figure.png"));
        // The grid's Cancel and the step's are one word.
        EXPECT_EQ(UI::SystemWords::text("Cancel"), c.cancel);
        for (auto const* text : { c.hint, c.cancel, c.choose })
            EXPECT_TRUE(reads(driver.findByText(text))) << text;
        for (auto const& fault : UI::LayoutCheck::run(UI::Application::shared().window()))
            ADD_FAILURE() << fault.description;
        if (std::string(c.language) == "de" || std::string(c.language) == "ru") {
            EXPECT_TRUE(driver.savePNG(screenshotPath("image-picker-editing-" + std::string(c.language) + ".png")));
        }
        ASSERT_TRUE(driver.tapText(c.choose));
        popover->dismissPopoverAnimated(false);
        driver.wait(1);
    }
    EXPECT_EQ(recorder.picks.size(), std::size(cases));
    Foundation::Strings::setPreferredLanguages({});
}

}
