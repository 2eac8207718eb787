// The asana information view: its parts, which tiles and buttons show for which asana, the two
// tile layouts, touches reaching the delegate, and drawings in both orientations.
#include "ViewersFixture.h"

#include <AsanaInfoView.h>
#include <Asana.h>
#include <support/LabelFit.h>

using namespace ViewersTest;

namespace {

// The view is tried alone and inside a screen. Alone, it gets an asana, is marked for layout and
// has its frames compared with fixed numbers. Touches and drawings go through show(), which makes
// a HostScreen the root; that screen picks the tile arrangement for the orientation, and this
// delegate notes each touch as a word, in order. The asanas come from the manager and are changed
// in place before the view gets them, so a test sets the fields it depends on. After a change,
// frames are read only once layoutIfNeeded() has run.
class RecordingDelegate final : public AsanaInfoViewDelegate {
public:
    void didTouchPhotoInAsanaInfo(AsanaInfoView&) override { events.push_back("photo"); }
    void didTouchVideoInAsanaInfo(AsanaInfoView&) override { events.push_back("video"); }
    void didTouchMuscleInAsanaInfo(AsanaInfoView&) override { events.push_back("muscle"); }
    void didTouchMuteButtonInAsanaInfo(AsanaInfoView&) override { events.push_back("mute"); }
    std::vector<std::string> events;
};

// The screen that owns the view, as the asana loading screen does.
class HostScreen final : public UI::ViewController {
public:
    void loadView() override
    {
        // Runs first, because the lines below already use view().
        UI::ViewController::loadView();
        view()->setBackgroundColor(UI::Color::rgb255(40, 30, 50));
        // Passed by address; the screen keeps owning the delegate.
        info->setDelegate(&delegate);
        view()->addSubview(info);
        // The first arrangement has to be chosen here, since the rotation callback comes only with
        // a turn.
        layout(interfaceOrientation());
    }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    // Uses the orientation handed in, which is the one the screen is turning to.
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation to, double) override { layout(to); }
    void layout(UI::InterfaceOrientation orientation)
    {
        // Both frames centre the 700 points of width: 34 + 700 + 34 is 768 in portrait, 162 + 700
        // + 162 is 1024 in landscape. The arrangement and the frame have to change together.
        if (UI::isPortrait(orientation)) {
            info->layoutWithVerticalPartViews();
            info->setFrame({ 34, 20, 700, 900 });
        } else {
            info->layoutWithHorizontalPartViews();
            info->setFrame({ 162, 20, 700, 600 });
        }
        // Asks for a new pass explicitly, so the chosen arrangement is applied even when the frame
        // stays the same.
        info->setNeedsLayout();
    }
    std::shared_ptr<AsanaInfoView> info { std::make_shared<AsanaInfoView>() };
    RecordingDelegate delegate;
};

class AsanaInfoViewTest : public ViewersTestBase {
protected:
    std::shared_ptr<Asana> catalogueAsana()
    {
        auto asanas = AsanasManager::manager().asanas();
        EXPECT_FALSE(asanas.empty());
        // Prefers an asana whose muscle tile can show: one with a muscle picture that is not a
        // breathing exercise. An unset breathing flag counts as not breathing.
        for (auto const& asana : asanas)
            if (!asana->isBreathing().value_or(false) && asana->muscle())
                return asana;
        return asanas.front();
    }
    std::shared_ptr<HostScreen> show()
    {
        auto host = std::make_shared<HostScreen>();
        UI::Application::shared().setRootViewController(host);
        // Places the tiles at once, so that a test can work with their positions.
        host->info->layoutIfNeeded();
        return host;
    }
};

TEST_F(AsanaInfoViewTest, BuildsItsPartsAtOneSize)
{
    AsanaInfoView view(UI::Rect { 5, 5, 10, 10 });
    // The rectangle given to the constructor has no effect: 10 by 10 at (5, 5) was asked for, and
    // the view still starts at the origin with 700 by 600.
    EXPECT_EQ(view.frame(), (UI::Rect { 0, 0, 700, 600 }));
    // 3 stands for the landscape arrangement and 1 for the portrait one, as the layout tests below
    // show.
    EXPECT_EQ(view.orientation(), 3);
    EXPECT_EQ(view.photoPartView().frame().size, (UI::Size { 234, 324 }));
    EXPECT_EQ(view.videoPartView().frame().size, (UI::Size { 186, 154 }));
    EXPECT_EQ(view.photoPartView().label().text(), "Photo");
    EXPECT_EQ(view.videoPartView().label().text(), "Video");
    EXPECT_EQ(view.musclePartView().label().text(), "Muscles");
    EXPECT_TRUE(view.photoPartView().zoom());
    EXPECT_FALSE(view.photoPartView().zoomImageView().isHidden());
    EXPECT_FALSE(view.videoPartView().zoom());
    EXPECT_TRUE(view.videoPartView().zoomImageView().isHidden());
    EXPECT_TRUE(view.videoPartView().imageView().image());
    EXPECT_EQ(view.photoPartView().imageView().frame(), (UI::Rect { 25, 34, 176, 264 }));
    EXPECT_EQ(view.musclePartView().zoomImageView().frame().origin, (UI::Point { 140, 40 }));
    EXPECT_EQ(view.musclePartView().backgroundImageView().frame().origin, (UI::Point { 0, 20 }));
    EXPECT_TRUE(view.muteButton().isHidden());
    EXPECT_FALSE(view.muteButton().isSelected());
    EXPECT_TRUE(view.shareButton().isHidden());
    EXPECT_TRUE(view.deleteButton().isHidden());
    EXPECT_EQ(view.shareButton().currentTitle(), "Share");
    EXPECT_EQ(view.deleteButton().currentTitle(), "Delete");
    // Delete starts 5 points right of the middle of the view (350), and Share starts 110 further
    // left.
    EXPECT_EQ(view.shareButton().frame().x(), 245);
    EXPECT_EQ(view.shareButton().frame().y(), 480);
    EXPECT_EQ(view.deleteButton().frame().x(), 355);
    EXPECT_EQ(view.sanskritLabel().font(), UI::Font::boldSystemFont(30));
    EXPECT_EQ(view.sanskritLabel().numberOfLines(), 2);
    EXPECT_EQ(view.textView().numberOfLines(), 0);
}

// Which tiles and buttons an asana gets.
TEST_F(AsanaInfoViewTest, TilesAndButtonsFollowTheAsana)
{
    struct Case {
        char const* name;
        bool own;
        std::optional<bool> breathing;
        std::optional<std::string> video;
        std::optional<std::string> breathingVideo;
        bool hideDelete;
        bool videoShown;
        bool muscleShown;
        bool shareShown;
        bool deleteShown;
    };
    // The cases spell out the rules. A breathing asana shows the video tile only for its breathing
    // video, any other only for its plain video, and an unset flag counts as not breathing.
    // Muscles show for asanas that are neither own nor breathing. Share and delete belong to own
    // asanas, and delete can be held back.
    std::vector<Case> cases {
        { "catalogue pose", false, false, "pose.mp4", std::nullopt, false, true, true, false, false },
        { "pose without video", false, std::nullopt, std::nullopt, std::nullopt, false, false, true, false, false },
        { "breathing with its video", false, true, std::nullopt, "breath.mp4", false, true, false, false, false },
        { "breathing without videos", false, true, std::nullopt, std::nullopt, false, false, false, false, false },
        { "breathing video on a pose", false, false, std::nullopt, "breath.mp4", false, false, true, false, false },
        { "own asana", true, false, std::nullopt, std::nullopt, false, false, false, true, true },
        { "own asana, delete kept hidden", true, false, "own.mov", std::nullopt, true, true, false, true, false },
    };
    auto asana = catalogueAsana();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same asana serves every case, so all four fields are set each time and nothing
        // carries over from the case before.
        asana->setIsOwn(c.own);
        asana->setIsBreathing(c.breathing);
        asana->setVideo(c.video);
        asana->setBreathingVideo(c.breathingVideo);
        AsanaInfoView view;
        view.setShouldHideDeleteButton(c.hideDelete);
        view.setAsana(asana);
        // Read straight after setAsana(), with no layout pass between, so visibility has to be
        // settled by then.
        EXPECT_EQ(!view.videoPartView().isHidden(), c.videoShown);
        EXPECT_EQ(!view.musclePartView().isHidden(), c.muscleShown);
        EXPECT_EQ(!view.shareButton().isHidden(), c.shareShown);
        EXPECT_EQ(!view.deleteButton().isHidden(), c.deleteShown);
        EXPECT_EQ(view.sanskritLabel().text(), asana->localizedSanskritName());
        EXPECT_EQ(view.nameLabel().text(), asana->localizedName());
        EXPECT_EQ(view.textView().text(), asana->localizedInformation());
    }
}

TEST_F(AsanaInfoViewTest, PicturesComeFromDiskOnlyAndUpdateReloadsThem)
{
    auto asana = catalogueAsana();
    AsanaInfoView view;
    view.setAsana(asana);
    EXPECT_FALSE(view.photoPartView().imageView().image());
    EXPECT_FALSE(view.musclePartView().imageView().image());
    // The paths are dereferenced below, so the test ends here if either is missing.
    ASSERT_TRUE(asana->photoPath() && asana->musclePath());
    // The files appear only after the asana was set, so nothing but update() can bring them into
    // the view. The size of 60 by 90 shows that the picture is really this one.
    writePicture(*asana->photoPath(), 60, 90, UI::Color::rgb255(200, 120, 40));
    writePicture(*asana->musclePath(), 80, 50, UI::Color::rgb255(200, 40, 40));
    view.update();
    ASSERT_TRUE(view.photoPartView().imageView().image());
    EXPECT_EQ(view.photoPartView().imageView().image()->size(), (UI::Size { 60, 90 }));
    EXPECT_TRUE(view.musclePartView().imageView().image());
}

TEST_F(AsanaInfoViewTest, LandscapeAndPortraitTileLayouts)
{
    auto asana = catalogueAsana();
    AsanaInfoView view;

    // Landscape: the photo is centred only when none of video, breathing and muscle is set at all.
    struct Case {
        std::optional<std::string> video;
        std::optional<bool> breathing;
        std::optional<std::string> muscle;
        double photoX;
    };
    // 233 is (700 - 234) / 2, which centres the 234 wide photo tile. A breathing flag that is set
    // to false is still set, so it moves the photo to 30 just as a video or a muscle picture does.
    for (auto c : { Case { std::nullopt, std::nullopt, std::nullopt, 233 }, Case { std::nullopt, false, std::nullopt, 30 },
             Case { "v.mp4", std::nullopt, std::nullopt, 30 }, Case { std::nullopt, std::nullopt, "m.png", 30 } }) {
        asana->setVideo(c.video);
        asana->setIsBreathing(c.breathing);
        asana->setValue("muscle", Foundation::Value(c.muscle));
        view.setAsana(asana);
        view.layoutIfNeeded();
        EXPECT_EQ(view.photoPartView().frame().origin, (UI::Point { c.photoX, 260 }));
    }
    // The last case has a muscle picture and no video. The video tile still gets its place,
    // whether or not it shows.
    EXPECT_EQ(view.videoPartView().frame().origin, (UI::Point { 430, 260 }));
    // The muscles' caption keeps clear of the video's card, which hangs 20 points below its frame.
    EXPECT_EQ(view.musclePartView().frame().origin, (UI::Point { 430, 446 }));
    // The video tile ends at 260 + 154 = 414. With 20 for the card and 10 of space that makes 444,
    // and the muscles start at 446.
    EXPECT_GE(view.musclePartView().frame().y(), view.videoPartView().frame().maxY() + 20 + 10);
    EXPECT_EQ(view.muteButton().center(), (UI::Point { 670, 26 }));

    // Choosing the arrangement is followed by setNeedsLayout(), because the frame has not changed
    // and would not call for a new pass.
    view.layoutWithVerticalPartViews();
    view.setNeedsLayout();
    view.layoutIfNeeded();
    EXPECT_EQ(view.orientation(), 1);
    EXPECT_EQ(view.videoPartView().frame().origin, (UI::Point { 0, 710 }));
    // 700 - 186 puts the tile flush with the right edge, as the video tile is with the left one.
    EXPECT_EQ(view.musclePartView().frame().origin, (UI::Point { 700 - 186, 710 }));
    EXPECT_EQ(view.photoPartView().center(), (UI::Point { 350, 500 }));

}

TEST_F(AsanaInfoViewTest, PortraitTilesStandBesideThePhotoWhereBelowIsOutOfReach)
{
    // The asana base gives the view the area under its grid, 720 points high: below the photo the
    // tiles would end at 20 + 710 + 154.
    auto area = std::make_shared<UI::View>(UI::Rect { 0, 0, 768, 720 });
    // The view is placed in its area before the layout runs, because the height of the area
    // decides where the tiles go.
    auto view = std::make_shared<AsanaInfoView>();
    view->setFrame({ 34, 20, 700, 600 });
    area->addSubview(view);
    view->setAsana(catalogueAsana());
    view->layoutWithVerticalPartViews();
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->photoPartView().center(), (UI::Point { 350, 500 }));
    // The tiles are 154 high, so starting 77 above the photo's centre at 500 gives them the same
    // centre line.
    EXPECT_EQ(view->videoPartView().frame().origin, (UI::Point { 0, 500 - 77 }));
    EXPECT_EQ(view->musclePartView().frame().origin, (UI::Point { 700 - 186, 500 - 77 }));
    // The photo reaches from 350 - 117 = 233 to 467. The video ends at 186 and the muscles start
    // at 514, which leaves 47 points on either side.
    EXPECT_FALSE(view->photoPartView().frame().intersects(view->videoPartView().frame()));
    EXPECT_FALSE(view->photoPartView().frame().intersects(view->musclePartView().frame()));

    // A taller area keeps them below.
    area->setFrame({ 0, 0, 768, 960 });
    // Only the area has changed, so the view itself must be told to lay out again. Tiles below the
    // photo end at 20 + 710 + 154 = 884, which fits into 960.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->videoPartView().frame().origin, (UI::Point { 0, 710 }));
}

TEST_F(AsanaInfoViewTest, ShareAndDeleteFitTheirTitlesInEveryLanguage)
{
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        // Set before the view is built, so that its buttons get their titles in this language.
        Foundation::Strings::setPreferredLanguages({ language });
        AsanaInfoView view;
        view.setAsana(catalogueAsana());
        view.setNeedsLayout();
        view.layoutIfNeeded();
        // Both buttons have one common width, even where one title is longer than the other.
        EXPECT_EQ(view.shareButton().frame().width(), view.deleteButton().frame().width()) << language;
        EXPECT_EQ(view.shareButton().frame().maxX() + 10, view.deleteButton().frame().x()) << language;
        for (UI::Button* button : { &view.shareButton(), &view.deleteButton() }) {
            // The title label needs its final frame before its text can be measured against it.
            button->layoutIfNeeded();
            EXPECT_TRUE(TestSupport::showsWholeText(button->titleLabel())) << language << " " << button->currentTitle();
        }
    }
    // The language is shared by the whole program. Without this, the last one in the list, French,
    // would stay for the tests that follow.
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(AsanaInfoViewTest, TextsStackAndTheDescriptionStopsAt200)
{
    auto asana = catalogueAsana();
    AsanaInfoView view;
    view.setAsana(asana);
    std::string longText;
    // 80 sentences of 60 characters make 4800, far more than fits above the limit of 200 points.
    for (int i = 0; i < 80; ++i)
        longText += "Breathe in slowly and lengthen the spine with every breath. ";
    // Put into the label after setAsana(), which fills it with the asana's own text.
    view.textView().setText(longText);
    view.setNeedsLayout();
    view.layoutIfNeeded();
    auto sanskrit = view.sanskritLabel().frame();
    EXPECT_EQ(sanskrit.origin, (UI::Point { 0, 0 }));
    EXPECT_EQ(sanskrit.width(), 640);
    EXPECT_GT(sanskrit.height(), 0);
    EXPECT_EQ(view.nameLabel().frame(), (UI::Rect { 0, sanskrit.maxY() + 4, 640, 22 }));
    auto text = view.textView().frame();
    // The top of the description is cut to whole points, so the expected value is cut in the same
    // way.
    EXPECT_EQ(text.y(), std::trunc(view.nameLabel().frame().maxY() + 5));
    EXPECT_EQ(text.width(), 690);
    // The lower edge is what is limited, not the height: the taller the names above, the less room
    // the description gets. The check for more than 60 makes sure it has not collapsed.
    EXPECT_LE(text.maxY(), 200);
    EXPECT_GT(text.height(), 60);
    // Share and delete sit side by side, 10 apart, centred under the description.
    EXPECT_EQ(view.shareButton().frame().maxX() + 10, view.deleteButton().frame().x());
    EXPECT_EQ(view.shareButton().frame().y(), text.maxY() + 10);
    // 5 is half the gap between the buttons, so the middle of the pair falls on the middle of the
    // text.
    EXPECT_EQ(view.deleteButton().frame().x(), text.midX() + 5);

    // Without texts the labels take no height.
    view.sanskritLabel().setText("");
    view.textView().setText("");
    view.setNeedsLayout();
    view.layoutIfNeeded();
    EXPECT_EQ(view.sanskritLabel().frame().height(), 0);
    EXPECT_EQ(view.textView().frame().height(), 0);
    EXPECT_EQ(AsanaInfoView::contentHeightOfLabel(view.textView()), 0);
    view.textView().setText(longText);
    // This height is that of the text itself, so it may pass the 200 points that limit the label's
    // frame, but it does not pass 2000.
    EXPECT_LE(AsanaInfoView::contentHeightOfLabel(view.textView()), 2000);
    EXPECT_GT(AsanaInfoView::contentHeightOfLabel(view.textView()), 200);
}

// An own asana's long Sanskrit name keeps to two lines and is read whole there.
TEST_F(AsanaInfoViewTest, LongSanskritNameIsReadWholeOnTwoLines)
{
    AsanaInfoView view;
    view.setAsana(catalogueAsana());
    view.sanskritLabel().setText("Eka Pada Ardha Chandrasana Vinyasa Parivrtta Utthita Hasta Padangusthasana");
    view.setNeedsLayout();
    view.layoutIfNeeded();
    // A failure prints the size of the font in effect, which can differ from the size that was
    // set.
    EXPECT_TRUE(TestSupport::showsWholeText(view.sanskritLabel())) << view.sanskritLabel().effectiveFont().pointSize();
    // Measured with the font as set, so two lines are the most the frame may take. The half point
    // allows for rounding.
    EXPECT_LE(view.sanskritLabel().frame().height(), 2 * view.sanskritLabel().font().lineHeight() + 0.5);
    EXPECT_EQ(view.nameLabel().frame().y(), view.sanskritLabel().frame().maxY() + 4);

    // A long name wraps below it, read whole, and the description follows it down.
    view.nameLabel().setText("Revolved one-legged king pigeon with a half-bound lotus, flowing from the standing splits");
    view.textView().setText("Breathe in slowly.");
    // The second, narrower width makes sure that the wrapping is worked out again when the frame
    // changes.
    for (double width : { 700.0, 640.0 }) {
        SCOPED_TRACE(width);
        view.setFrame({ 0, 0, width, 600 });
        view.setNeedsLayout();
        view.layoutIfNeeded();
        EXPECT_TRUE(TestSupport::showsWholeText(view.nameLabel()));
        // 22 is the height of a name on one line, so anything above it means that the name has
        // wrapped.
        EXPECT_GT(view.nameLabel().frame().height(), 22);
        EXPECT_EQ(view.textView().frame().y(), std::trunc(view.nameLabel().frame().maxY() + 5));
    }
}

TEST_F(AsanaInfoViewTest, TouchesReachTheDelegate)
{
    auto asana = catalogueAsana();
    // Not breathing and with a video, so the video and muscle tiles both show and can be touched.
    asana->setIsBreathing(false);
    asana->setVideo("pose.mp4");
    auto host = show();
    host->info->setAsana(asana);
    // The mute button starts hidden and has to be shown before it can be tapped.
    host->info->muteButton().setHidden(false);
    host->info->layoutIfNeeded();

    EXPECT_TRUE(driver.tap(&host->info->photoPartView()));
    EXPECT_TRUE(driver.tap(&host->info->videoPartView()));
    EXPECT_TRUE(driver.tap(&host->info->musclePartView()));
    EXPECT_TRUE(driver.tap(&host->info->muteButton()));
    // A touch on the tile's picture or caption counts for the tile.
    EXPECT_TRUE(driver.tap(&host->info->videoPartView().label()));
    EXPECT_EQ(host->delegate.events, (std::vector<std::string> { "photo", "video", "muscle", "mute", "video" }));

    // Without a delegate a touch goes nowhere.
    host->info->setDelegate(nullptr);
    // The tap itself still succeeds; only the list of events stays at five.
    EXPECT_TRUE(driver.tap(&host->info->photoPartView()));
    EXPECT_EQ(host->delegate.events.size(), 5u);
}

TEST_F(AsanaInfoViewTest, DrawsInBothOrientations)
{
    auto asana = catalogueAsana();
    asana->setIsBreathing(false);
    asana->setVideo("pose.mp4");
    // One flat colour fills the picture, so a single pixel in its middle is enough to recognise
    // it. The files are written before setAsana(), which loads them.
    writePicture(*asana->photoPath(), 120, 180, UI::Color::rgb255(210, 150, 90));
    writePicture(*asana->musclePath(), 160, 100, UI::Color::rgb255(190, 60, 60));
    auto host = show();
    host->info->setAsana(asana);
    host->info->muteButton().setHidden(false);

    // The turn reaches the view through the screen's willRotateToInterfaceOrientation(), and the
    // layout pass after it moves the tiles.
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    host->info->layoutIfNeeded();
    EXPECT_EQ(host->info->orientation(), 1);
    EXPECT_TRUE(driver.savePNG(screenshotPath("asana-info-portrait.png")));
    auto portrait = driver.snapshot();
    ASSERT_TRUE(portrait);
    EXPECT_LT(portrait->size().width, portrait->size().height);

    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    host->info->layoutIfNeeded();
    EXPECT_EQ(host->info->orientation(), 3);
    EXPECT_TRUE(driver.savePNG(screenshotPath("asana-info-landscape.png")));
    // The photo picture is drawn inside its tile.
    auto landscape = driver.snapshot();
    ASSERT_TRUE(landscape);
    auto& photo = host->info->photoPartView().imageView();
    // The centre is converted out of the picture's own coordinates and then multiplied by the
    // scale, since the snapshot is addressed in pixels: at scale 2, a centre of (100, 200) is
    // pixel (200, 400).
    auto centre = photo.convertPoint({ photo.bounds().midX(), photo.bounds().midY() }, nullptr);
    auto pixel = landscape->pixel(int(centre.x * landscape->scale()), int(centre.y * landscape->scale()));
    // 0.03 allows a difference of about 7 steps out of 255.
    EXPECT_NEAR(pixel.red, 210 / 255.0, 0.03);
    EXPECT_NEAR(pixel.green, 150 / 255.0, 0.03);
}

}
