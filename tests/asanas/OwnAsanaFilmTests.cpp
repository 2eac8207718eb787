// An own asana's film trimmed in the picker's trim step, on GStreamer: the part chosen is what the
// asana stores, and it plays in the asana's film viewer.
#include "AsanasFixture.h"

#include <MovieController.h>
#include <media/GStreamerBackend.h>
#include <media/MediaInfo.h>
#include <support/EnglishText.h>
#include <ui/ImagePickerController.h>
#include <ui/ImageView.h>

#include <support/GStreamerFixtures.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace AsanasTest;

namespace {

class OwnAsanaFilmTest : public AsanasTestBase {
protected:
    void SetUp() override
    {
        AsanasTestBase::SetUp();
        if (auto missing = TestSupport::gstreamerMissing({ "videotestsrc", "audiotestsrc", "x264enc", "avenc_aac", "mp4mux", "qtdemux", "avdec_h264", "playbin" }))
            GTEST_SKIP() << *missing;
        setenv("ZELVO_AUDIO_SINK", "null", 1);
        Media::Backend::install(std::make_shared<Media::GStreamerBackend>());
    }
    void TearDown() override
    {
        unsetenv("ZELVO_AUDIO_SINK");
        AsanasTestBase::TearDown();
    }

    static bool waitFor(std::function<bool()> const& done) { return Foundation::RunLoop::main().runUntil(done, 120); }
};

TEST_F(OwnAsanaFilmTest, ATrimmedFilmIsStoredAndPlaysInTheAsana)
{
    std::string film = (library / "2-dance.mp4").string();
    ASSERT_TRUE(TestSupport::runPipeline("videotestsrc num-buffers=90 ! video/x-raw,width=320,height=240,framerate=30/1 ! x264enc key-int-max=30 ! queue"
                            " ! mp4mux name=mux ! filesink location=\"" + film + "\" audiotestsrc num-buffers=130 ! audioconvert ! avenc_aac ! queue ! mux."));
    writeLibraryFile("1-photo.jpg", jpeg(200, 300, UI::Color::rgb(0.8, 0.3, 0.2)));

    openForm();
    typeName(0, "Natarajasana");
    typeName(1, "Dancer");
    pickLibraryFile("1-photo.jpg");
    ASSERT_TRUE(form->image());

    form->showSelectionVideoSourceTypeActionSheet();
    driver.wait(0.5);
    ASSERT_TRUE(driver.answerActionSheet(englishText("PhotoLibrary")));
    driver.wait(1);
    ASSERT_TRUE(form->imagePickerPopoverController());
    auto* picker = dynamic_cast<UI::ImagePickerController*>(form->imagePickerPopoverController()->contentViewController().get());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->libraryItems().size(), 1u);
    // The film's tile shows a picture of the film, made by GStreamer off the window's thread.
    auto tilePicture = [&]() -> UI::ImageRef {
        auto* tile = driver.findByTag(1000);
        for (auto const& child : tile ? tile->subviews() : std::vector<std::shared_ptr<UI::View>> {}) {
            auto* picture = dynamic_cast<UI::ImageView*>(child.get());
            if (picture && picture->frame() == tile->bounds())
                return picture->image();
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return tilePicture() != nullptr; }));
    auto frame = tilePicture();
    // The test pattern's second bar is yellow.
    UI::Color yellow = frame->pixel(frame->pixelWidth() * 3 / 14, frame->pixelHeight() / 4);
    EXPECT_GT(yellow.red, 0.6);
    EXPECT_GT(yellow.green, 0.6);
    EXPECT_LT(yellow.blue, 0.2);
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-tile.png")));
    ASSERT_TRUE(driver.tapTag(1000));
    driver.wait(1);
    auto* step = dynamic_cast<Media::MovieTrimController*>(picker->trimScreen());
    ASSERT_TRUE(step);
    EXPECT_TRUE(waitFor([&] { return step->pictureView()->currentFrame() != nullptr; }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-trim.png")));
    step->setTrim(1.0, 2.5);
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
    ASSERT_TRUE(waitFor([&] { return form->videoData().has_value(); }));
    driver.wait(1);
    EXPECT_FALSE(form->imagePickerPopoverController());
    auto working = Media::MediaInfo::of(form->workingVideoPath());
    ASSERT_TRUE(working);
    EXPECT_NEAR(working->duration, 1.5, 0.1);

    form->rightNavigationButtonTapped();
    driver.wait(1);
    EXPECT_EQ(alertText(), englishText("OwnAsanaAddedSuccessfullyAlert"));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    auto stored = ownAsanaNamed("Natarajasana");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->videoPath());
    auto kept = Media::MediaInfo::of(*stored->videoPath());
    ASSERT_TRUE(kept);
    EXPECT_NEAR(kept->duration, 1.5, 0.1);
    EXPECT_TRUE(kept->hasVideo && kept->hasAudio);

    // It plays in the asana's film viewer, which Escape closes.
    openBrowser();
    browser->updateInfoWithAsana(stored);
    browser->didTouchVideoInAsanaInfo(*browser->asanaInfoView());
    driver.wait(1);
    auto* movie = dynamic_cast<MovieController*>(browser->modalViewController());
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->moviePlayer().player());
    EXPECT_NEAR(movie->moviePlayer().duration(), 1.5, 0.1);
    EXPECT_TRUE(waitFor([&] { return movie->moviePlayer().movieView().currentFrame() != nullptr; }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-plays.png")));
    EXPECT_TRUE(driver.pressEscape());
    driver.wait(1);
    EXPECT_FALSE(browser->modalViewController());
    EXPECT_FALSE(browser->isVideoPresented());
}

}
