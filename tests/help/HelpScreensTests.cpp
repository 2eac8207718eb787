// The support screens, help topics, credits and the guru page, driven through the UI driver inside a
// popover as the More menu shows them. Screenshots go to the build folder's "screenshots".

#include "HelpTestSupport.h"

#include <AddCommentViewController.h>
#include <AddTicketViewController.h>
#include <BeGuruController.h>
#include <support/LabelFit.h>
#include <CommentTableViewCell.h>
#include <CreditsController.h>
#include <CurrentHelpListController.h>
#include <HelpTextController.h>
#include <HelpTitleListController.h>
#include <MoreController.h>
#include <support/StandInShellServices.h>
#include <MoreTableViewCell.h>
#include <RegisterViewController.h>
#include <TicketViewController.h>
#include <TicketsViewController.h>

#include <screens/BaseController.h>
#include <foundation/Formatter.h>
#include <foundation/RunLoop.h>
#include <support/OpenerThatCannotStart.h>
#include <support/OpenerThatFails.h>
#include <ui/AlertView.h>

#include <atomic>
#include <thread>

using namespace HelpTest;
using RawReply = TestSupport::TestServer::RawReply;

namespace {

// Each test builds a screen, hands it to present() and then works it through the driver as a user
// would, reading back cells, alerts, opened addresses and client state. Tests that need the help
// desk call deskFor() or ticketWith() before the screen is built, so that it finds its tickets.
// The popover chain lives in the fixture, which lets top() and TearDown() reach it from any test.
// The finders return raw pointers that may be null, so tests assert on them before use.
class ScreensTest : public HelpTestBase {
protected:
    // The popover is dismissed while its controllers and the root beneath it still exist, and only
    // then are they released from the outside in. The base class comes last because it resets the
    // application and deletes the home folder.
    void TearDown() override
    {
        if (popover)
            popover->dismissPopoverAnimated(false);
        popover.reset();
        navigation.reset();
        root.reset();
        ShellServices::install(nullptr);
        HelpTestBase::TearDown();
    }

    // Shows the screen at the root of a navigation controller in a popover over a base screen.
    void present(std::shared_ptr<UI::ViewController> screen)
    {
        // Overwrites root, navigation and popover. A test that shows a second screen therefore
        // dismisses the first popover itself, since afterwards nothing in the fixture refers to
        // it.
        root = std::make_shared<BaseController>();
        UI::Application::shared().setRootViewController(root);
        UI::Size size { 320, 480 };
        screen->setContentSizeForViewInPopover(size);
        navigation = std::make_shared<UI::NavigationController>(screen);
        navigation->setContentSizeForViewInPopover(size);
        popover = std::make_shared<UI::PopoverController>(navigation);
        popover->setPopoverContentSize(size);
        popover->presentPopoverFromRect({ 700, 740, 40, 20 }, root->view().get(), UI::PopoverArrowDirectionDown, false);
        driver.wait(1);
    }

    // Asks the navigation controller afresh on each call, so the answer follows pushes and pops;
    // null before the first present().
    UI::ViewController* top() const { return navigation ? navigation->topViewController() : nullptr; }

    // The cell of a row in sight, once the table has laid its rows out.
    template<typename Cell = UI::TableViewCell>
    static Cell* cellAt(UI::TableView& table, int row)
    {
        // Looks in section 0 only. The result is null both when the table has no cell for the row
        // and when the cell is of another type, so a null can also mean a wrong Cell argument.
        table.layoutIfNeeded();
        return dynamic_cast<Cell*>(table.cellForRowAtIndexPath({ 0, row }));
    }

    static std::string screenshotPath(std::string const& name)
    {
        // Without the variable the pictures go below the system's temporary folder, so the tests
        // also run outside the build. The folder is created on each call, which does no harm when
        // it is already there.
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    UI::AlertView* alert() { return driver.findOf<UI::AlertView>(); }
    std::string alertTitle()
    {
        // With no alert up the title is an empty string, so a comparison with an expected title
        // fails cleanly instead of following a null pointer.
        auto* shown = alert();
        return shown ? shown->title() : std::string();
    }
    // The help desk's texts come from a string table of their own, the rest from the default one.
    // Both are asked for "OkButtonTitle", and answerAlert() needs the text from the table that the
    // alert's button uses.
    static std::string desk(char const* key) { return Foundation::Strings::localized(key, "Localizable_HXZendesk"); }
    static std::string app(char const* key) { return Foundation::Strings::localized(key); }

    // Taps the standard right button of the screen on top.
    bool tapRightButton()
    {
        auto* screen = top();
        // The button is found by its title on the screen, not called directly. No screen, no item
        // or no tappable title gives false, which the callers assert on.
        auto const& item = screen ? screen->navigationItem().rightBarButtonItem() : nullptr;
        return item && driver.tapText(item->title());
    }

    // Comments are stored in the order given, oldest first, and the flag marks the user's own. The
    // ticket is appended to the client's list before it is saved, so tickets made as 1, 2, 3 lie
    // in that order in the client.
    std::shared_ptr<HXZendeskTicket> ticketWith(HXZendesk& desk, std::string const& identifier,
        std::vector<std::pair<std::string, bool>> const& comments)
    {
        auto ticket = std::make_shared<HXZendeskTicket>();
        ticket->setIdentifier(identifier);
        ticket->setSubject("About " + identifier);
        for (auto const& [text, mine] : comments)
            ticket->comments().push_back(std::make_shared<HXZendeskComment>(text, ticket, mine));
        desk.tickets()->push_back(ticket);
        desk.saveTicket(ticket);
        return ticket;
    }

    UI::TestDriver driver;
    std::shared_ptr<UI::ViewController> root;
    std::shared_ptr<UI::NavigationController> navigation;
    std::shared_ptr<UI::PopoverController> popover;
};

struct RecordingRegistration : HXZendeskRegisterViewControllerDelegate {
    // One entry for each hand-over, so an empty list proves that a refused address never got this
    // far and a single entry that an accepted one was passed on once.
    std::vector<std::string> emails;
    void zendeskRegisterViewController(HXZendeskRegisterViewController&, std::string const& email) override { emails.push_back(email); }
};

TEST_F(ScreensTest, EmailRuleTable)
{
    struct Case {
        char const* email;
        bool valid;
    };
    // The pairs mark the edges of the rule: last parts of three and four letters pass while one
    // and five letters fail, and an underscore is fine before the @ but not after it. The trailing
    // line break shows that the whole string has to match, not just its beginning.
    for (auto const& [email, valid] : { Case { "anna@example.org", true }, Case { "a.b+c_d%e-f@mail-1.example.info", true },
             Case { "test", false }, Case { "", false }, Case { "anna@example.abcde", false }, Case { "anna@example.c", false },
             Case { "anna@example", false }, Case { "@example.org", false }, Case { "an na@example.org", false },
             Case { "anna@exa_mple.org", false }, Case { "anna@example.org\n", false }, Case { "anna@@example.org", false } })
        EXPECT_EQ(HXZendeskRegisterViewController::isEmailValid(email), valid) << email;

    // A preset address shows only when it is valid.
    for (auto const& [preset, shown] : { std::pair { "anna@example.org", "anna@example.org" }, std::pair { "anna@example", "" } }) {
        // The address is set before view() is first asked for, and the field is read only after
        // that. The invalid preset must leave the field empty rather than show a wrong address for
        // correction.
        auto screen = std::make_shared<RegisterViewController>();
        screen->setEmail(preset);
        screen->view();
        EXPECT_EQ(screen->registerTextField()->text(), shown) << preset;
    }
}

TEST_F(ScreensTest, RegistrationRefusesWhatIsNoAddressAndHandsOnAValidOne)
{
    // The client starts with an empty e-mail, so the address found in it at the end can only have
    // come from this registration.
    auto& client = deskFor("anna", "");
    auto screen = std::make_shared<RegisterViewController>();
    RecordingRegistration delegate;
    screen->setDelegate(&delegate);
    present(screen);
    EXPECT_TRUE(screen->registerTextField()->isFirstResponder());
    // The address typed stands inside the field's light box as in a field with a border: away from
    // its left edge and centred between its top and bottom.
    auto& field = *screen->registerTextField();
    field.setText("anna@example.org");
    auto caret = field.caretRectAt(0);
    EXPECT_GE(caret.x(), 6);
    EXPECT_NEAR(caret.midY(), field.bounds().midY(), 1);
    // Emptied again, because the first attempt below must meet an empty field.
    field.setText("");

    ASSERT_TRUE(tapRightButton());
    EXPECT_EQ(alertTitle(), desk("EnterEmailLabel"));
    ASSERT_TRUE(driver.answerAlert(desk("OkButtonTitle")));
    driver.savePNG(screenshotPath("help-support-registration.png"));

    ASSERT_TRUE(driver.tap(screen->registerTextField().get()));
    ASSERT_TRUE(driver.type("test"));
    // Return has to lead to the same check as the right button. The alert differs from the one
    // before: an empty field asks for an address, a malformed one asks to check it.
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(alertTitle(), desk("CheckEmailAlert"));
    ASSERT_TRUE(driver.answerAlert(desk("OkButtonTitle")));
    // Looks back on both refused attempts: neither told the delegate anything nor set the client
    // to work.
    EXPECT_TRUE(delegate.emails.empty());
    EXPECT_FALSE(client.isUpdating());

    screen->registerTextField()->setText("anna@example.org");
    ASSERT_TRUE(tapRightButton());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate.emails, std::vector<std::string> { "anna@example.org" });
    EXPECT_EQ(client.email(), "anna@example.org");
    // Accepting the address also starts an update in the client. The test checks only that it has
    // begun and does not wait for its end.
    EXPECT_TRUE(client.isUpdating());
}

TEST_F(ScreensTest, NewQuestionIsBusyWhileSendingAndKeepsItsTextAfterAFailure)
{
    // The test changes both values while the server's handler may be reading them, hence the
    // atomics.
    std::atomic<int> status { 500 };
    std::atomic<bool> hold { true };
    server.handleRaw(deskPath("/tickets.xml"), [&](TestSupport::RecordedRequest const&) {
        // Holds the answer back so that the busy state can be looked at. The 5000 sleeps of at
        // least a millisecond are a ceiling: if the test stops before clearing the flag, the
        // handler still comes to an end.
        for (int i = 0; i < 5000 && hold; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The same reply serves refusal and acceptance, Location header included; only the status
        // decides which it is.
        return RawReply { status, "", { { "Location", "/api/tickets/7.xml" } }, 0 };
    });
    server.requireAuthentication(deskPath("/tickets.xml"), AccountUser, AccountPassword);
    auto& client = deskFor("anna");
    // An older ticket makes the last check mean something: the new question has to come before
    // "About 1", not merely be the only row.
    ticketWith(client, "1", { { "First question", true } });

    present(std::make_shared<TicketsViewController>());
    ASSERT_TRUE(tapRightButton());
    driver.wait(1);
    auto* screen = dynamic_cast<AddTicketViewController*>(top());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->subjectTextField()->isFirstResponder());
    // Tab goes from the subject to the question, Shift+Tab back.
    ASSERT_TRUE(driver.pressTab());
    EXPECT_TRUE(screen->descriptionTextView()->isFirstResponder());
    ASSERT_TRUE(driver.pressTab(true));
    EXPECT_TRUE(screen->subjectTextField()->isFirstResponder());

    // A subject of spaces is no subject; nothing is sent.
    screen->subjectTextField()->setText("   ");
    // The question is filled in, so the subject is the only thing that can be refused.
    screen->descriptionTextView()->setText("Which mat?");
    ASSERT_TRUE(tapRightButton());
    EXPECT_EQ(alertTitle(), desk("LiveSupportNewQuestionEmptySubjectAlert"));
    ASSERT_TRUE(driver.answerAlert(desk("OkButtonTitle")));
    EXPECT_TRUE(server.requests().empty());

    // A question of line breaks only is sent; the screen is busy until the desk has answered.
    screen->subjectTextField()->setText("Mat slips");
    screen->descriptionTextView()->setText("\n\n");
    ASSERT_TRUE(tapRightButton());
    // The tap has returned while the server still holds its answer, so this state cannot have
    // passed already. It has to be checked before the flag is cleared below.
    EXPECT_TRUE(screen->isSending());
    auto const& send = screen->navigationItem().rightBarButtonItem();
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(screen->subjectTextField()->isFirstResponder());
    driver.savePNG(screenshotPath("help-support-new-question-sending.png"));
    hold = false;
    // The answer comes in over a socket, so the loop has to be turned until the alert is up; a
    // bare check here would run ahead of it.
    ASSERT_TRUE(pump([&] { return alert() != nullptr; }));
    EXPECT_EQ(alertTitle(), desk("LiveSupportNewQuestionSentUnsuccessfullyAlert"));
    ASSERT_TRUE(driver.answerAlert(desk("OkButtonTitle")));
    EXPECT_FALSE(screen->isSending());
    EXPECT_TRUE(send->isEnabled());
    // Both fields must come back exactly as typed, line breaks included, since the user is to try
    // again from them.
    EXPECT_EQ(screen->subjectTextField()->text(), "Mat slips");
    EXPECT_EQ(screen->descriptionTextView()->text(), "\n\n");

    // Offline the send fails at once, and the text stays for another try.
    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    // There is no pump after this tap: the alert must already be up when the tap returns, without
    // any answer from the server.
    ASSERT_TRUE(tapRightButton());
    EXPECT_EQ(alertTitle(), desk("LiveSupportNewQuestionSentUnsuccessfullyAlert"));
    ASSERT_TRUE(driver.answerAlert(desk("OkButtonTitle")));
    EXPECT_EQ(screen->subjectTextField()->text(), "Mat slips");
    EXPECT_TRUE(send->isEnabled());

    // Without a desk address no later try would go through: the alert says the service is not set up.
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
    Foundation::Settings::setOverride("HelpDeskAddressPattern", "");
    ASSERT_TRUE(tapRightButton());
    // The title comes from the app's own strings while the button below is still the help desk's,
    // so the two lookups must not be made alike.
    EXPECT_EQ(alertTitle(), app("ServiceNotSetUpAlert"));
    ASSERT_TRUE(driver.answerAlert(desk("OkButtonTitle")));
    EXPECT_EQ(screen->subjectTextField()->text(), "Mat slips");
    // Puts the server's address back in place of the empty pattern; without it the accepted send
    // below would end in the same alert again.
    configureAccount(server.url("/%@/api"));

    // Accepted: the screen leaves, and the list shows the new ticket first.
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
    // Takes effect with the next request. The hold flag is still cleared, so the handler answers
    // that one without waiting.
    status = 201;
    screen->descriptionTextView()->setText("Which mat do you suggest?");
    driver.savePNG(screenshotPath("help-support-new-question.png"));
    ASSERT_TRUE(tapRightButton());
    ASSERT_TRUE(pump([&] { return alert() != nullptr; }));
    EXPECT_EQ(alertTitle(), desk("LiveSupportNewQuestionSentSuccessfullyAlert"));
    ASSERT_TRUE(driver.answerAlert(desk("OkButtonTitle")));
    driver.wait(1);
    // The question screen has left the stack, and the raw pointer to it does not keep it alive, so
    // the test asks for the top screen again.
    auto* list = dynamic_cast<TicketsViewController*>(top());
    ASSERT_NE(list, nullptr);
    auto* first = cellAt(*list->ticketsTableView(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textLabel().text(), "Mat slips");
}

TEST_F(ScreensTest, TicketsNewestFirstAndConversationsAsBubbles)
{
    auto& client = deskFor("anna");
    ticketWith(client, "1", { { "One", true } });
    auto middle = ticketWith(client, "2", { { "Which mat?", true }, { "A thicker one helps; try it on the next practice and tell us.", false } });
    auto last = ticketWith(client, "3", { { "Three", true } });

    present(std::make_shared<TicketsViewController>());
    auto* list = dynamic_cast<TicketsViewController*>(top());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> rows;
    for (int row = 0; row < 3; ++row) {
        auto* cell = cellAt(*list->ticketsTableView(), row);
        // A missing cell is entered as "(none)", so the comparison below shows which row was
        // absent instead of crashing here.
        rows.push_back(cell ? cell->textLabel().text() : "(none)");
    }
    EXPECT_EQ(rows, (std::vector<std::string> { "About 3", "About 2", "About 1" }));
    driver.savePNG(screenshotPath("help-support-tickets.png"));

    ASSERT_TRUE(driver.tapText("About 2"));
    driver.wait(1);
    auto* conversation = dynamic_cast<TicketViewController*>(top());
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(conversation->ticket(), middle);
    auto const& table = conversation->commentsTableView();
    // The conversation is newest first as well: row 0 shows comments()[1], the desk's answer, and
    // row 1 shows comments()[0], the user's question.
    auto* answer = cellAt<CommentTableViewCell>(*table, 0);
    auto* question = cellAt<CommentTableViewCell>(*table, 1);
    ASSERT_TRUE(answer && question);
    EXPECT_EQ(answer->commentLabel()->text(), middle->comments()[1]->text());
    EXPECT_EQ(question->commentLabel()->text(), "Which mat?");
    // Each kind of comment has its own bubble.
    auto middlePixel = [](UI::ImageRef const& image) { return image ? image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2) : UI::Color {}; };
    auto own = middlePixel(UI::Image::imageNamed("support_question.png"));
    auto support = middlePixel(UI::Image::imageNamed("support_answer.png"));
    // The bubbles are told apart by the colour of their middle pixel. If both pictures had the
    // same one, the two checks below would pass even with the bubbles swapped.
    ASSERT_NE(own, support);
    EXPECT_EQ(middlePixel(question->backgroundImageView()->image()), own);
    EXPECT_EQ(middlePixel(answer->backgroundImageView()->image()), support);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({ 0, 1 }).height(), 124);
    driver.savePNG(screenshotPath("help-support-conversation.png"));

    // Only a save of this ticket refreshes the conversation.
    middle->comments().push_back(std::make_shared<HXZendeskComment>("Thanks!", middle, true));
    // Ticket 2 already has its third comment here, but saving ticket 3 must leave the table at two
    // rows. The third row appears only when ticket 2 itself is saved.
    client.saveTicket(last);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    client.saveTicket(middle);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);

    ASSERT_TRUE(tapRightButton());
    driver.wait(1);
    auto* reply = dynamic_cast<AddCommentViewController*>(top());
    ASSERT_NE(reply, nullptr);
    // The reply has to carry the very ticket object of the conversation, not an equal copy, since
    // the pointers are compared.
    EXPECT_EQ(reply->ticket(), middle);
    EXPECT_TRUE(reply->textView()->isFirstResponder());
    reply->textView()->setText("It works, thank you.");
    driver.savePNG(screenshotPath("help-support-reply.png"));
}

TEST_F(ScreensTest, CommentRowHeights)
{
    auto font = CommentTableViewCell::commentFont();
    std::string longText(600, 'w');
    // Puts a space at every eighth place, which turns the 600 letters into 75 words of seven. Word
    // wrapping then has places to break.
    for (size_t i = 7; i < longText.size(); i += 8)
        longText[i] = ' ';
    double measured = font.sizeOfText(longText, { 210, 2000 }, UI::LineBreakMode::WordWrap).height;
    // Makes sure that the long text really is beyond the minimum height. A text measured at 300,
    // for example, must give a row of 360, while an empty or short one stays at 124.
    ASSERT_GE(measured, 124);
    struct Case {
        std::string text;
        double height;
    };
    for (auto const& c : { Case { "", 124 }, Case { "Thanks!", 124 }, Case { longText, measured + 60 } })
        EXPECT_DOUBLE_EQ(CommentTableViewCell::heightForComment(c.text), c.height) << c.text.size();
}

TEST_F(ScreensTest, HelpTopicBadgeStaysGoneAfterARestart)
{
    auto list = std::make_shared<CurrentHelpListController>();
    ASSERT_GE(list->topicsArray().size(), 2u);
    auto titleOf = [&](size_t i) { return list->topicsArray()[i]["title"].toString(); };
    auto badgeOf = [&](CurrentHelpListController& screen, int row) {
        auto* cell = cellAt<MoreTableViewCell>(*screen.tableView(), row);
        // A missing cell gives -1, which keeps it apart from a cell that is there and shows no
        // badge, 0.
        return cell ? cell->badgeNumber() : -1;
    };
    // The bundle's first topic carries a badge, the second none.
    ASSERT_NE(list->topicsArray()[0]["badge"].toInt(), 0);
    // The test depends on these two kinds of topic in the bundle. If the topics are reordered or
    // their badges changed, it stops here instead of failing later for no clear reason.
    ASSERT_EQ(list->topicsArray()[1]["badge"].toInt(), 0);
    present(list);
    EXPECT_EQ(badgeOf(*list, 0), list->topicsArray()[0]["badge"].toInt());
    EXPECT_EQ(badgeOf(*list, 1), 0);
    driver.savePNG(screenshotPath("help-topics.png"));

    // The accessory button opens the topic as the row does; a topic without a badge writes nothing.
    auto* second = cellAt<MoreTableViewCell>(*list->tableView(), 1);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(driver.tap(second->accessoryButton().get()));
    driver.wait(1);
    auto* page = dynamic_cast<HelpTextController*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), titleOf(1));
    // Checks that no entry exists at all; a stored false would fail too. The key is made from the
    // title, so each topic keeps its own flag.
    EXPECT_FALSE(Foundation::UserDefaults::standard().contains(CurrentHelpListController::displayedKey(titleOf(1))));
    navigation->popViewControllerAnimated(false);
    driver.wait(1);

    ASSERT_TRUE(driver.tapText(titleOf(0)));
    driver.wait(1);
    page = dynamic_cast<HelpTextController*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), titleOf(0));
    EXPECT_GT(page->webView()->frame().height(), 0);
    // The outer scroll view does the scrolling: its content is exactly as tall as the web view,
    // which has to be sized to its page first.
    EXPECT_EQ(page->scrollView()->contentSize().height, page->webView()->frame().height());
    EXPECT_NE(page->webView()->pageSource().find(list->topicsArray()[0]["text"].toString()), std::string::npos);
    driver.savePNG(screenshotPath("help-topic-page.png"));
    navigation->popViewControllerAnimated(false);
    driver.wait(1);
    // The same list object is still in use, so the badge has to go on the way back, without the
    // list being built anew.
    EXPECT_EQ(badgeOf(*list, 0), 0);

    // Started again: the flag was kept.
    popover->dismissPopoverAnimated(false);
    // Plays the restart: the defaults object is dropped but the home folder stays, so the new list
    // can know of the flag only if it was stored there.
    Foundation::UserDefaults::resetStandard();
    auto again = std::make_shared<CurrentHelpListController>();
    present(again);
    EXPECT_EQ(badgeOf(*again, 0), 0);
    EXPECT_TRUE(Foundation::UserDefaults::standard().boolean(CurrentHelpListController::displayedKey(titleOf(0))));
}

TEST_F(ScreensTest, CreditsLinkOpensInTheDesktopBrowserAndThePageStays)
{
    auto credits = std::make_shared<CreditsController>();
    present(credits);
    auto const& web = credits->webView();
    // The page must have finished loading by the time present() returns, because the heights below
    // are read from the document.
    ASSERT_FALSE(web->isLoading());
    auto height = web->documentHeight();
    ASSERT_GT(height, 0);
    // The frame's height counts its own top offset and 20 points more. With a document of 500 at y
    // = 10, the frame is 530 high and ends at 540, which is then the content height too.
    EXPECT_DOUBLE_EQ(web->frame().height(), height + web->frame().y() + 20);
    EXPECT_DOUBLE_EQ(credits->scrollView()->contentSize().height, web->frame().maxY());
    driver.savePNG(screenshotPath("help-credits.png"));

    std::string link = "https://www.sqlite.org/";
    // Ties the address used below to a link that really stands in the page.
    ASSERT_NE(web->pageSource().find("href=\"" + link + "\""), std::string::npos);
    auto address = web->url();
    web->linkClicked(link);
    // Only the web link may reach the opener: the list checked below holds one entry, so a click
    // on a file address is dropped without an alert.
    web->linkClicked("file:///etc/passwd");
    driver.wait(1);
    EXPECT_EQ(Net::URLOpener::shared().openedURLs(), std::vector<std::string> { link });
    EXPECT_EQ(web->url(), address);
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(top(), credits.get());
    EXPECT_EQ(alert(), nullptr);

    // Without a program to open it, the link says so and shows its address; the page stays.
    TestSupport::OpenerThatCannotStart missing;
    // The opener is swapped only now, after the checks of a link that opens, and stays so to the
    // end of the test.
    web->linkClicked(link);
    ASSERT_EQ(alertTitle(), app("LinkNotOpenedAlert"));
    EXPECT_EQ(alert()->message(), Foundation::Formatter::format(app("LinkNotOpenedAlertMessage"), link));
    ASSERT_TRUE(driver.answerAlert(app("OkButtonTitle")));
    EXPECT_EQ(web->url(), address);
    EXPECT_EQ(top(), credits.get());
}

// The help topics and the credits are the interface language's own, found in its folder of the bundle.
TEST_F(ScreensTest, HelpAndCreditsComeInTheInterfaceLanguage)
{
    struct English {
        // Runs on every way out of the test, including the return of a failed ASSERT, so the last
        // language tried does not stay set.
        ~English() { Foundation::Strings::setPreferredLanguages({}); }
    } back;
    struct Case {
        char const* language;
        char const* firstTopic;
        char const* creditsHeading;
    };
    for (auto const& c : { Case { "en", "Getting started", "Voices" }, Case { "de", "Erste Schritte", "Stimmen" },
             Case { "es", "Primeros pasos", "Voces" }, Case { "fr", "Premiers pas", "Voix" }, Case { "it", "Per iniziare", "Voci" },
             Case { "ru", "С чего начать", "Голоса" } }) {
        // Set before the controllers are built, for each round expects their content in that
        // language. English stands second in the list of preferences.
        Foundation::Strings::setPreferredLanguages({ c.language, "en" });
        auto list = std::make_shared<CurrentHelpListController>();
        ASSERT_FALSE(list->topicsArray().empty()) << c.language;
        EXPECT_EQ(list->topicsArray()[0]["title"].toString(), c.firstTopic) << c.language;
        present(list);
        ASSERT_TRUE(driver.tapText(c.firstTopic)) << c.language;
        driver.wait(1);
        auto* page = dynamic_cast<HelpTextController*>(top());
        ASSERT_NE(page, nullptr) << c.language;
        EXPECT_EQ(page->title(), c.firstTopic) << c.language;
        EXPECT_GT(page->webView()->frame().height(), 0) << c.language;
        // present() builds a new popover for the credits, so the one with the topics is closed
        // first; the credits are closed likewise before the next round.
        popover->dismissPopoverAnimated(false);

        auto credits = std::make_shared<CreditsController>();
        present(credits);
        EXPECT_GT(credits->webView()->documentHeight(), 0) << c.language;
        EXPECT_NE(credits->webView()->pageSource().find(std::string("<h2>") + c.creditsHeading + "</h2>"), std::string::npos)
            << c.language;
        // The heading shows that the text is translated, and the lang attribute that the page
        // declares the same language.
        EXPECT_NE(credits->webView()->pageSource().find(std::string("<html lang=\"") + c.language + "\">"), std::string::npos)
            << c.language;
        popover->dismissPopoverAnimated(false);
    }
}

TEST_F(ScreensTest, GuruPageMailsTheSupportMailboxOrSaysThereIsNone)
{
    auto guru = std::make_shared<BeGuruController>();
    present(guru);
    double width = guru->view()->frame().width();
    // The header hangs from the photo's lower edge with 10 points free on either side: at a width
    // of 320 it is 300 wide, and the button's centre lies at 160.
    EXPECT_EQ(guru->headerLabel()->frame(), (UI::Rect { 10, guru->photoImageView()->frame().maxY(), width - 20, 60 }));
    EXPECT_DOUBLE_EQ(guru->contactUsButton()->center().x, width / 2);
    for (auto const& label : { guru->headerLabel(), guru->bodyLabel() })
        EXPECT_TRUE(TestSupport::showsWholeText(*label)) << label->text() << " at " << label->effectiveFont().pointSize();
    driver.savePNG(screenshotPath("help-guru.png"));

    Foundation::Settings::setOverride("SupportMailboxAddress", "");
    ASSERT_TRUE(driver.tap(guru->contactUsButton().get()));
    EXPECT_TRUE(Net::URLOpener::shared().openedURLs().empty());
    EXPECT_EQ(alertTitle(), app("ServiceNotSetUpAlert"));
    ASSERT_TRUE(driver.answerAlert(app("OkButtonTitle")));

    Foundation::Settings::setOverride("SupportMailboxAddress", "guru@example.com");
    Foundation::Settings::setOverride("SupportMailSubject", "Zelvo & you? 100%");
    ASSERT_TRUE(driver.tap(guru->contactUsButton().get()));
    // The subject must be percent-encoded as a whole: the space becomes %20, & becomes %26, ?
    // becomes %3F and % becomes %25. A bare & would end the subject early and start another field.
    std::string mail = "mailto:guru@example.com?&subject=Zelvo%20%26%20you%3F%20100%25&body=";
    EXPECT_EQ(Net::URLOpener::shared().openedURLs(), std::vector<std::string> { mail });
    EXPECT_EQ(alert(), nullptr);

    // Without a program to open the mail, the button says so and shows the address: no opener to
    // start, or an opener that ends finding no program for it ("no method available", status 3).
    {
        // The inner block ends this opener's life before the failing one is made, so each of the
        // two cases runs with its own.
        TestSupport::OpenerThatCannotStart missing;
        ASSERT_TRUE(driver.tap(guru->contactUsButton().get()));
        ASSERT_EQ(alertTitle(), app("LinkNotOpenedAlert"));
        EXPECT_EQ(alert()->message(), Foundation::Formatter::format(app("LinkNotOpenedAlertMessage"), mail));
        ASSERT_TRUE(driver.answerAlert(app("OkButtonTitle")));
    }
    // This opener starts and fails afterwards, so the alert cannot be expected as soon as the tap
    // returns, and the loop has to run until it comes.
    TestSupport::OpenerThatFails failing;
    ASSERT_TRUE(driver.tap(guru->contactUsButton().get()));
    // Only a ceiling: the alert comes as soon as the opener's end is heard.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 120));
    ASSERT_EQ(alertTitle(), app("LinkNotOpenedAlert"));
    // The opener did start: no program could open the mail.
    EXPECT_EQ(alert()->message(), Foundation::Formatter::format(app("LinkNotTakenAlertMessage"), mail));
    ASSERT_TRUE(driver.answerAlert(app("OkButtonTitle")));
}

TEST_F(ScreensTest, TitleRowsOpenTheirScreenFromTheAccessoryToo)
{
    // The help menu: four rows, of which only the help topics open.
    auto menu = std::make_shared<HelpTitleListController>();
    present(menu);
    std::vector<std::string> titles;
    for (int section = 0; section < 4; ++section) {
        menu->tableView()->layoutIfNeeded();
        // Each row of this menu is the only one of its own section, so cellAt(), which looks in
        // section 0 alone, would find just the first.
        auto* cell = dynamic_cast<HelpTitleCell*>(menu->tableView()->cellForRowAtIndexPath({ section, 0 }));
        titles.push_back(cell ? cell->title() : "(none)");
    }
    EXPECT_EQ(titles, (std::vector<std::string> { app("HelpTitle"), app("LiveSupport"), app("BeGuru"), app("Credits") }));
    for (auto const* key : { "LiveSupport", "BeGuru", "Credits" }) {
        ASSERT_TRUE(driver.tapText(app(key))) << key;
        driver.wait(1);
        // The tap itself must succeed and still leave the menu on top, so these rows can be
        // touched but push nothing.
        EXPECT_EQ(top(), menu.get()) << key;
    }
    ASSERT_TRUE(driver.tapText(app("HelpTitle")));
    driver.wait(1);
    EXPECT_NE(dynamic_cast<CurrentHelpListController*>(top()), nullptr);
    popover->dismissPopoverAnimated(false);

    // The More menu's rows are title cells: the accessory button opens what the row opens.
    ShellServices::install(std::make_unique<TestSupport::StandInShellServices>());
    // The shell services are installed before the menu is built and used; TearDown() takes them
    // out again for the next test.
    auto more = std::make_shared<MoreController>();
    present(more);
    auto& table = *more->tableView();
    table.layoutIfNeeded();
    // The credits are the fifth row of the More menu's first section, so a row added above them
    // moves this index. The title check below catches that.
    auto* credits = dynamic_cast<HelpTitleCell*>(table.cellForRowAtIndexPath({ 0, 4 }));
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->title(), app("MoreRowCredetis"));
    ASSERT_TRUE(driver.tap(credits->accessoryButton().get()));
    driver.wait(1);
    // The recorded call shows that the screen was requested through the shell services, and the
    // stack of two that it was pushed on top of the menu.
    EXPECT_TRUE(TestSupport::StandInShellServices::installed().wasCalled("CreditsController"));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

}
