// The post and tweet forms on the phone and tablet layouts, the sharing options page and the login
// button, driven through the UI driver; pictures go under the build folder.
#include "SocialFixture.h"

#include <support/LabelFit.h>

#include <social/FacebookOptionsController.h>
#include <social/GetBonusController.h>
#include <foundation/Formatter.h>
#include <social/ZelvoRewards.h>
#include <social/HXFBPublishController.h>
#include <social/HXFBPublishController_iPad.h>
#include <social/HXFacebookButton.h>
#include <social/HXTwitterPublishController.h>
#include <ui/NavigationController.h>
#include <ui/TableView.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>
#include <users/SwitchableCell.h>

#include <filesystem>
#include <support/EnglishText.h>

using namespace SocialTest;

namespace {

// Each test opens a screen over a plain parent, works it through the UI driver by visible text or
// by control, and then compares frames, delegate events, stored options and the requests seen by
// the test server. The helpers depend on order: showParent() must run before a form is opened from
// its result, and saveScreenshot() pictures whatever the window shows at that moment.
// expectMessagePanelAboveTheName() serves both the post and the tweet form, since it takes their
// common base.
class SocialScreensTest : public SocialTestBase {
protected:
    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        // With ZELVO_TEST_BUILD_DIR unset, getenv gives null and the pictures go under the
        // system's temporary directory instead.
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots" / "social";
        // Makes the missing parents too and accepts a folder that already exists, so every caller
        // can ask for a path without preparing anything.
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }
    void saveScreenshot(std::string const& name)
    {
        // The wait comes first so that the effects of the preceding step have time to reach the
        // window before the picture is taken.
        driver.wait(1);
        EXPECT_TRUE(driver.savePNG(screenshotPath(name)));
    }
    // A plain screen in a navigation controller as the window's root, the parent of the forms.
    std::shared_ptr<UI::ViewController> showParent()
    {
        auto parent = std::make_shared<UI::ViewController>();
        parent->setTitle("Practice");
        // The navigation controller becomes the root, but the plain screen inside it is returned,
        // because the forms and popovers are opened from that one.
        UI::Application::shared().setRootViewController(std::make_shared<UI::NavigationController>(parent));
        driver.wait(1);
        return parent;
    }
    // The form's texts live in their own string table, apart from the application's default one,
    // so a lookup without the table name would not find the text the form shows.
    static std::string facebookText(std::string const& key) { return Foundation::Strings::localized(key, "Localizable_HXFacebook"); }
    // Shown under a navigation bar, the form's view starts below it; the message panel still lies
    // 37 points down the view, between the title and the post's name.
    static void expectMessagePanelAboveTheName(SocialPublishForm& form)
    {
        UI::Rect panel = form.panelImageView()->frame();
        EXPECT_EQ(panel.origin.y, 37);
        // Edges may touch: a panel from 37 to 150 passes with the name starting at 150 and fails
        // with it at 149.
        EXPECT_LE(panel.maxY(), form.nameLabel()->frame().minY()) << "the post's name lies below the message";
        // The text view is checked apart from its panel, because the panel's frame alone does not
        // prove that the text stays inside it.
        EXPECT_TRUE(form.textView()->frame().intersection(form.nameLabel()->frame()).isEmpty());
        EXPECT_GE(panel.minY(), form.titleLabel()->frame().maxY());
    }

    // The test framework builds a new fixture object for each test, so no driver is carried over
    // from one test to the next.
    UI::TestDriver driver;
};

// Follows one post from the call to the success alert: the form opens modally, the bar button
// posts, the delegate hears of the closing, the server receives the message and the alert appears
// once the answer is in.
TEST_F(SocialScreensTest, PhonePostFormIsAModalScreenThatPostsWithTheBarButton)
{
    Foundation::DeviceInfo::setIdiom(Foundation::DeviceInfo::Idiom::Phone);
    // The idiom is set before the reset, so that the application starts again as a phone; the
    // other way round it would start under the previous idiom.
    UI::Application::reset(UI::InterfaceOrientation::Portrait);
    storeToken();
    // The answer has to be registered before the button is tapped, as the request leaves in the
    // background.
    answerJSON("/graph/method/stream.publish", 200, R"({"id":"1"})");
    auto parent = showParent();
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::streamPublishWithMessage(std::string("I practised 20 minutes"), Foundation::Strings::localized("ZELVOHD_APP_NAME"),
        Foundation::Strings::localized("FacebookAppDescription_iPhone"), parent, delegate, true);
    driver.wait(1);
    // The form comes wrapped in its own navigation controller, whose bar holds the Post button, so
    // it takes two casts to reach it. Both are asserted because the lines below dereference the
    // results.
    auto* navigation = dynamic_cast<UI::NavigationController*>(parent->presentedViewController());
    ASSERT_TRUE(navigation);
    auto* form = dynamic_cast<HXFBPublishController*>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_TRUE(delegate->events.empty()) << "no popover on the phone";
    EXPECT_FALSE(form->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation::LandscapeLeft));
    // The form has a publish button of its own, hidden here; the tap on the "Post" text further
    // down therefore reaches the bar button.
    EXPECT_TRUE(form->publishButton()->isHidden());
    EXPECT_EQ(form->nameLabel()->frame().origin.x, 118);
    EXPECT_EQ(form->nameLabel()->frame().origin.y, 200);
    EXPECT_EQ(form->titleLabel()->text(), facebookText("Message"));
    EXPECT_TRUE(driver.findByText("I practised 20 minutes"));
    expectMessagePanelAboveTheName(*form);
    saveScreenshot("post-form-phone.png");

    ASSERT_TRUE(driver.tapText(facebookText("Post")));
    // Checked before waiting for the request: the form asks to be dismissed on the tap itself and
    // does not hold the user until the server has answered.
    EXPECT_EQ(delegate->events, std::vector<std::string> { "dismiss" });
    ASSERT_TRUE(waitForRequests("/graph/method/stream.publish"));
    // A missing parameter turns into an empty text, so it shows up as a failed comparison and not
    // as an exception.
    EXPECT_EQ(server.requests("/graph/method/stream.publish")[0].param("message").value_or(""), "I practised 20 minutes");
    // Polled by waitFor(), because the server records the request before the application has
    // handled the answer; looking for the alert only once could be too early.
    auto posted = [&] {
        for (auto const& alert : alerts()) {
            if (alert->message() == englishText("CalendarQuotePostedSuccessfully"))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(posted));
}

// Takes both forms through popovers in turn, and nothing is ever posted: the post form is
// cancelled and the tweet form is only looked at, so the server must have no requests at either
// point.
TEST_F(SocialScreensTest, TabletPostAndTweetFormsOpenInPopoversOverTheParent)
{
    storeToken();
    // Both accounts are stored up front so that each call leads straight to its form and not to a
    // login.
    ASSERT_TRUE(MicroblogAccount::store({ "anna", "key-1" }));
    auto parent = showParent();
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    // The quotation marks are part of the message and must reach the form unchanged; the search
    // for the text below includes them.
    ZelvoFacebook::streamPublishWithMessage(std::string("\"Breathe\" Anna"), Foundation::Strings::localized("ZELVOHD_APP_NAME"),
        Foundation::Strings::localized("FacebookAppDescription_iPhone"), parent, delegate, true);
    driver.wait(1);
    ASSERT_TRUE(delegate->popover);
    EXPECT_TRUE(delegate->popover->isPopoverVisible());
    // No arrow: the form sits over the middle of the parent's view.
    EXPECT_EQ(delegate->popover->popoverArrowDirection(), UI::PopoverArrowDirectionUnknown);
    EXPECT_TRUE(driver.findByText("\"Breathe\" Anna"));
    saveScreenshot("post-form-tablet.png");
    // Cancel closes it through the delegate and sends nothing.
    ASSERT_TRUE(driver.tapText(facebookText("CancelButtonTitle"))) << driver.dump();
    // An empty request list proves something only after a pause, since a request sent by mistake
    // would need time to arrive.
    settle();
    EXPECT_TRUE(server.requests().empty());
    // Only the last event counts here, as opening the popover may have recorded others before it.
    EXPECT_EQ(delegate->events.back(), "dismiss");
    // The test takes the popover down itself, without animation, so that the tweet form opens over
    // a bare parent.
    delegate->popover->dismissPopoverAnimated(false);
    driver.wait(1);

    // Holds a shared reference to the popover, which keeps it alive while the test looks inside
    // and gives the test its only way to reach the form.
    struct Relay : HXTwitterDelegate {
        std::shared_ptr<UI::PopoverController> popover;
        void setActivePopoverController(std::shared_ptr<UI::PopoverController> active) override { popover = std::move(active); }
    };
    auto relay = std::make_shared<Relay>();
    ZelvoTwitter::updateWithMessage("Zelvo: I have just finished 20 min of yoga practice.", parent, relay, true);
    driver.wait(1);
    ASSERT_TRUE(relay->popover);
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("Post", "Localizable_HXTwitter")));
    auto* tweetNavigation = dynamic_cast<UI::NavigationController*>(relay->popover->contentViewController().get());
    ASSERT_TRUE(tweetNavigation);
    // The cast goes to the base class shared with the post form, which is all that the layout
    // check needs.
    auto* tweetForm = dynamic_cast<SocialPublishForm*>(tweetNavigation->topViewController());
    ASSERT_TRUE(tweetForm);
    expectMessagePanelAboveTheName(*tweetForm);
    saveScreenshot("tweet-form-tablet.png");
    settle();
    EXPECT_TRUE(server.requests().empty());

    // The tablet look of the post form, which the application does not show, lays out on its own.
    auto tabletForm = std::make_shared<HXFBPublishController_iPad>();
    // The view is asked for before any frame is read; the form has no parent and no window here,
    // so nothing else would have caused it to be built.
    ASSERT_TRUE(tabletForm->view());
    EXPECT_EQ(tabletForm->publishButton()->frame().origin.y, 480);
    // The opposite of the phone form, where the same button is hidden in favour of the one in the
    // bar.
    EXPECT_FALSE(tabletForm->publishButton()->isHidden());
    ASSERT_TRUE(tabletForm->thumbImageView());
}

// The steps build on each other and cannot be reordered: no login, cancelled login, good login,
// one event switch off, master off and on again, and last the master switch with neither login nor
// addresses. The count of opened URLs is cumulative, so it also shows which flips asked for a
// login.
TEST_F(SocialScreensTest, SharingOptionsPageLogsInBeforeTheMasterSwitchStaysOn)
{
    // As the options popover shows it: 320 x 420 points.
    auto parent = showParent();
    auto page = std::make_shared<FacebookOptionsController>();
    page->setContentSizeForViewInPopover({ 320, 420 });
    auto popover = std::make_shared<UI::PopoverController>(std::make_shared<UI::NavigationController>(page));
    popover->presentPopoverFromRect({ 600, 0, 60, 40 }, parent->view().get(), UI::PopoverArrowDirectionUp, false);
    driver.wait(1);
    auto& options = OptionsManager::manager();
    // A reference into the page, valid for the whole test because the shared pointer above keeps
    // the page alive.
    auto& table = page->tableView();
    EXPECT_EQ(table.numberOfSections(), 1);
    // Lays out the window first, so that a row added by the previous flip already has its cell.
    // Gives null for a row without a cell or with another kind of cell. Call it again after each
    // flip and don't keep the pointer, since sections come and go.
    auto cellAt = [&](int section, int row) {
        UI::Application::shared().window().layoutIfNeeded();
        return dynamic_cast<SwitchableCell*>(table.cellForRowAtIndexPath({ section, row }));
    };
    auto masterCell = [&] { return cellAt(0, 0); };
    // A failed ASSERT inside the lambda leaves only the lambda, so the test goes on to its next
    // check.
    auto flip = [&](SwitchableCell* cell) { ASSERT_TRUE(cell); ASSERT_TRUE(driver.tap(&cell->switchControl())); };

    // No login: the switch turns back off and the login page opens.
    flip(masterCell());
    EXPECT_FALSE(options.facebookSharing());
    EXPECT_FALSE(masterCell()->isOn());
    // One section means that just the master switch is shown; the event switches form the second
    // section, which exists only while sharing is on.
    EXPECT_EQ(table.numberOfSections(), 1);
    ASSERT_EQ(openedURLs().size(), 1u);
    // A cancelled login leaves everything off; a good one turns all five on.
    ASSERT_TRUE(appDelegate->openURL(std::string("fb") + ApplicationID + "://authorize?error=access_denied&state=" + sentState()));
    EXPECT_FALSE(options.facebookSharing());
    flip(masterCell());
    // The second flip opened a new login page, so the state is read again; the one from the
    // cancelled login belongs to a finished attempt.
    ASSERT_TRUE(appDelegate->openURL(loginAnswer(sentState())));
    EXPECT_TRUE(options.facebookSharing() && options.facebookSharingProgramStart() && options.facebookSharingProgramFinish()
        && options.facebookSharingProgramCreate() && options.facebookSharingAsanaCreate());
    EXPECT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(table.numberOfRowsInSection(1), 4);
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("FacebookSharingAsanaCreate")));
    // The event titles are long beside their switches in the narrow popover: each reads whole, and
    // each switch is known by its row's title.
    for (int row = 0; row < 4; ++row) {
        auto* cell = cellAt(1, row);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(TestSupport::showsWholeText(cell->textLabel())) << cell->textLabel().text();
        EXPECT_EQ(cell->switchControl().accessibilityLabel(), cell->textLabel().text());
    }
    saveScreenshot("sharing-options.png");

    // An event switch is stored at once; the master switch off hides them and keeps their values.
    flip(cellAt(1, 3));
    // Row 3 of the second section is the asana switch, which is why later checks look at that row.
    EXPECT_FALSE(options.facebookSharingAsanaCreate());
    flip(masterCell());
    EXPECT_FALSE(options.facebookSharing());
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_TRUE(options.facebookSharingProgramStart());
    // With the login stored, on stays on at once.
    flip(masterCell());
    EXPECT_TRUE(options.facebookSharing());
    EXPECT_EQ(table.numberOfSections(), 2);
    // Turning the master on with a stored login brings back the kept values, so the switch turned
    // off above is still off. Only a fresh login turns all of them on.
    EXPECT_FALSE(cellAt(1, 3)->isOn());
    // Still the two pages from the first two flips: the stored login made a third unnecessary.
    EXPECT_EQ(openedURLs().size(), 2u);

    // Without the social network's addresses and a login: the not-set-up alert, and the switch flips
    // back off.
    flip(masterCell());
    // The master switch was turned off just before, so the next flip goes from off to on and needs
    // a login again.
    HXFacebook::removeCredentials();
    goOffline();
    flip(masterCell());
    EXPECT_FALSE(options.facebookSharing());
    // Comparing the whole list also proves that no earlier step of this test left an alert behind.
    EXPECT_EQ(alertTitles(), std::vector<std::string> { englishText("ServiceNotSetUpAlert") });
    EXPECT_EQ(openedURLs().size(), 2u);
}

TEST_F(SocialScreensTest, LoginButtonCentresItsCaptionAndLogo)
{
    auto button = HXFacebookButton::button();
    auto background = UI::Image::imageNamed("fb_button_ipad.png");
    ASSERT_TRUE(background);
    EXPECT_EQ(button->frame().size.width, background->size().width);
    EXPECT_EQ(button->frame().size.height, background->size().height);
    // Guards the index below: the size is unsigned, so with fewer than two subviews size() - 2
    // would wrap round to a huge number.
    ASSERT_GE(button->subviews().size(), 2u);
    auto const& views = button->subviews();
    // Found by position: the caption is the last subview but one and the logo the last. Anything
    // added to the button after them breaks this lookup.
    auto captionView = std::dynamic_pointer_cast<UI::Label>(views[views.size() - 2]);
    auto logoView = std::dynamic_pointer_cast<UI::ImageView>(views.back());
    ASSERT_TRUE(captionView && logoView);
    EXPECT_EQ(captionView->text(), facebookText("LoginButtonTitle"));
    EXPECT_EQ(logoView->frame().origin.x, captionView->frame().maxX() + 10);
    // Caption, gap and logo are centred as one block. In a button 200 wide, a caption of 90 and a
    // logo of 20 use 120, so the caption starts at 40 and the logo at 140. The tolerance of one
    // point leaves room for rounding.
    double used = captionView->frame().size.width + logoView->frame().size.width + 10;
    EXPECT_NEAR(captionView->frame().origin.x, (button->frame().size.width - used) / 2, 1.0);
}

// One open screen is taken through a new balance, a rotation and the loss of the service. Counting
// the subviews after each rebuild shows whether the old ones were removed.
TEST_F(SocialScreensTest, GetBonusShowsProgressAndRebuildsOnBalanceAndRotation)
{
    // An address makes the service count as set up, though the balances come from parseBalance()
    // and not from a server.
    Foundation::Settings::setOverride("RewardsServiceBaseURL", "http://127.0.0.1:9");
    ZelvoRewards rewards;
    // Builds the service's answer by hand under the current user's id; invites(3) gives an amount
    // of 3 in "invts".
    auto invites = [&](int count) {
        rewards.parseBalance(R"({"rewards":[{"user-id":")" + rewards.userId() + R"(","balance":[{"amount":)"
            + std::to_string(count) + R"(,"currency":"invts"}]}]})");
    };
    invites(3);
    auto screen = std::make_shared<GetBonusController>(&rewards);
    UI::Application::shared().setRootViewController(std::make_shared<UI::NavigationController>(screen));
    driver.wait(1);
    // Returns a copy of the labels' texts at this moment, so it must be called again after every
    // rebuild.
    auto texts = [&] {
        std::vector<std::string> found;
        for (auto const& view : screen->sectionViews())
            if (auto label = std::dynamic_pointer_cast<UI::Label>(view))
                found.push_back(label->text());
        return found;
    };
    auto buttons = [&] {
        size_t count = 0;
        for (auto const& view : screen->sectionViews())
            count += std::dynamic_pointer_cast<UI::Button>(view) ? 1 : 0;
        return count;
    };
    auto shown = texts();
    // Captures the list by reference, so assigning a new one to it is enough for later calls to
    // search the new texts.
    auto has = [&](std::string const& text) { return std::find(shown.begin(), shown.end(), text) != shown.end(); };
    EXPECT_TRUE(has(Foundation::Strings::localized("InviteDescription")));
    EXPECT_TRUE(has(Foundation::Formatter::format(Foundation::Strings::localized("InviteComment"), Foundation::Array { 3 })));
    EXPECT_EQ(buttons(), 2u);
    // Only the like section starts below a separator.
    EXPECT_TRUE(std::dynamic_pointer_cast<UI::ImageView>(screen->sectionViews().front()));
    size_t separators = 0;
    for (auto const& view : screen->sectionViews())
        if (auto image = std::dynamic_pointer_cast<UI::ImageView>(view))
            separators += image->image() == UI::Image::imageNamed("getbonus_delimeter.png") ? 1 : 0;
    EXPECT_EQ(separators, 1u);
    saveScreenshot("get-bonus-landscape.png");

    // Enough invitations: the done text and no invite button, while the screen is open.
    size_t viewsBefore = screen->contentView()->subviews().size();
    // No reload() follows: the screen has to notice the new balance and rebuild by itself.
    invites(10);
    shown = texts();
    EXPECT_TRUE(has(Foundation::Strings::localized("InviteDescriptionDone")));
    EXPECT_EQ(buttons(), 1u);
    // Exactly one view fewer, the invite button. Views left over from the first build would make
    // the count larger.
    EXPECT_EQ(screen->contentView()->subviews().size(), viewsBefore - 1);

    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    driver.wait(1);
    EXPECT_EQ(screen->contentView()->subviews().size(), viewsBefore - 1);
    saveScreenshot("get-bonus-portrait.png");

    // No rewards service: no count, and the like button tells that the service is not set up, not
    // that the network is missing.
    Foundation::Settings::setOverride("RewardsServiceBaseURL", "");
    // Changing the setting does not rebuild the screen here, so the test asks for it.
    screen->reload();
    shown = texts();
    EXPECT_FALSE(has(Foundation::Formatter::format(Foundation::Strings::localized("InviteComment"), Foundation::Array { 10 })));
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("LikeCaption")));
    ASSERT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
    EXPECT_EQ(UI::Application::shared().visibleAlerts().front()->title(), englishText("ServiceNotSetUpAlert"));
    Foundation::Settings::removeOverride("RewardsServiceBaseURL");
}

// Runs 4 screens times 6 languages, 24 layouts in all, because title lengths differ by language
// and the room for them by device and orientation.
TEST_F(SocialScreensTest, GetBonusButtonsFitTheirTitlesOnEveryScreen)
{
    using Idiom = Foundation::DeviceInfo::Idiom;
    using Orientation = UI::InterfaceOrientation;
    Foundation::Settings::setOverride("RewardsServiceBaseURL", "http://127.0.0.1:9");
    ZelvoRewards rewards;
    struct Screen {
        Idiom idiom;
        Orientation orientation;
        // Null where no picture is wanted, which the end of the loop tests before saving.
        char const* picture;
    };
    for (auto const& device : std::vector<Screen> { { Idiom::Pad, Orientation::Portrait, nullptr },
             { Idiom::Pad, Orientation::LandscapeLeft, nullptr }, { Idiom::Phone, Orientation::Portrait, "get-bonus-phone-portrait.png" },
             { Idiom::Phone, Orientation::LandscapeLeft, "get-bonus-phone-landscape.png" } }) {
        for (auto const* language : { "de", "es", "fr", "it", "ru", "en" }) {
            Foundation::DeviceInfo::setIdiom(device.idiom);
            UI::Application::reset(device.orientation);
            Foundation::Strings::setPreferredLanguages({ language });
            // Without this, texts cached for the previous language could be shown again. It has to
            // happen before the screen is built, as the titles are looked up then.
            Foundation::Strings::clearCache();
            auto screen = std::make_shared<GetBonusController>(&rewards);
            UI::Application::shared().setRootViewController(std::make_shared<UI::NavigationController>(screen));
            driver.wait(1);
            // The review section is never shown, but its button follows the same rule.
            int y = 0;
            // Finds the lowest edge of the sections already there, so that the added one starts
            // below them: views ending at 120 and 300 give 300.
            for (auto const& view : screen->sectionViews())
                y = std::max(y, int(view->frame().maxY()));
            screen->addSection(GetBonusController::Review, y, false);
            std::string where = std::string(language) + (device.idiom == Idiom::Pad ? " tablet " : " phone ")
                + (device.orientation == Orientation::Portrait ? "portrait" : "landscape");
            double screenWidth = screen->contentView()->bounds().width();
            size_t buttons = 0;
            for (auto const& view : screen->sectionViews()) {
                auto button = std::dynamic_pointer_cast<UI::Button>(view);
                if (!button)
                    continue;
                ++buttons;
                std::shared_ptr<UI::Label> title;
                // A button may hold empty labels as well; the one with text is its visible title.
                for (auto const& inside : button->subviews())
                    if (auto label = std::dynamic_pointer_cast<UI::Label>(inside); label && !label->text().empty())
                        title = label;
                ASSERT_TRUE(title) << where;
                auto font = title->effectiveFont();
                // Measured with the font in effect, after any shrinking. The next check limits
                // that shrinking: a title that fits only at 17 points passes here and fails there.
                EXPECT_LE(font.sizeOfText(title->text()).width, title->bounds().width()) << where << ": " << title->text();
                EXPECT_GE(font.pointSize(), 18) << where << ": " << title->text();
                EXPECT_LE(button->frame().maxX(), screenWidth) << where;
            }
            // Invite, like and the added review button. The count also keeps the loop from passing
            // when it found no button to check.
            EXPECT_EQ(buttons, 3u) << where;
            if (device.picture && std::string(language) == "en") {
                // Rebuilds the screen without the review section added above, so the picture shows
                // only what the application shows.
                screen->reload();
                saveScreenshot(device.picture);
            }
        }
    }
    Foundation::Settings::removeOverride("RewardsServiceBaseURL");
}

}
