/*
 * Drives the magazine's tablet and phone screens without a real display and checks what they show,
 * store, request and report. A test puts articles in a temporary store, either directly through
 * stored() or by an update from the local test server, and then opens a screen on a fresh
 * application. Titles and pages come from files that a worker reads, so a screen is complete only
 * after the worker has finished and the run loop has turned once more, which openTablet() and
 * readFiles() take care of. The date stands still at a fixed noon, so that the spans of a week or
 * a month have known edges. The manager, the file reader, the application, the settings and the
 * opened links are shared by the whole process, hence the resets around each test. Alerts must be
 * answered before the next case, because the checks count the visible ones.
 */
#include "MagazineFixture.h"

#include <magazine/screens/MagazineArticleCell.h>
#include <magazine/screens/MagazineArticlesViewController_iPad.h>
#include <magazine/screens/MagazinePhoneScreens.h>

#include <helpers/HXNSDateAdditions.h>
#include <helpers/SharedFileLimits.h>
#include <foundation/Formatter.h>
#include <foundation/Locale.h>
#include <net/URLOpener.h>
#include <render/Renderer.h>
#include <screens/HXModalControllerDelegate.h>
#include <support/LabelFit.h>
#include <support/OpenerThatCannotStart.h>
#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>
#include <pictures/DecodeQueue.h>
#include <pictures/PictureDecoder.h>
#include <support/EnglishText.h>
#include <support/HeldDecodeWorkers.h>
#include <support/PictureFixtures.h>
#include <foundation/Log.h>
#include <ui/Painter.h>
#include <ui/WebView.h>

namespace MagazineTest {

namespace {

// 2026-05-10 12:00 UTC, a Sunday.
constexpr double Noon10May = 1778414400;
// Seconds in a day. Dates are built by subtracting multiples of this from noon, so Noon10May - 3 *
// Day is noon UTC on May 7.
constexpr double Day = 86400;

}

// Articles stored with their pages on a virtual clock, and the screens on a fresh application.
class MagazineScreenTest : public MagazineTestBase {
protected:
    // Builds on the base set-up, which must come first because it makes the home folder and resets
    // the store. The application, the image cache and the list of opened links belong to the
    // process, so they would otherwise carry over from the test before.
    void SetUp() override
    {
        MagazineTestBase::SetUp();
        // The base set-up has just installed the default loop; this one replaces it, so the order
        // of the two calls matters.
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::DateSource::setFixed(Foundation::Date { Noon10May });
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        UI::Image::clearCache();
        Net::URLOpener::shared().clearOpenedURLs();
    }
    // The application goes first, while the store and the home folder its screens work with still
    // exist; the base then resets the manager and deletes the folder. The loop is replaced in
    // between because some tests end on the default loop instead of the virtual one.
    void TearDown() override
    {
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        MagazineTestBase::TearDown();
    }

    // Gives the full path for a screenshot and makes its folder on the way, so that the caller can
    // write at once. Names are not made unique: two tests using the same name would write to the
    // same file.
    static std::string screenshotPath(std::string const& name)
    {
        // Null when the variable is not set; the system's temporary folder then takes the place of
        // the build folder.
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots" / "magazine";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    // An article of the type at the date with a page: its title, its date and a body.
    std::shared_ptr<HXMZArticle> stored(int64_t id, double date, std::string const& title, int64_t type = HXMZArticle::ArticleType,
        bool isNew = false, std::string const& body = "A short text about practice.")
    {
        // The record is saved before its files are written. It is marked as loaded by hand, since
        // no download ran that could have done so, and a failed save is reported without stopping
        // the test.
        auto& db = HXMZManager::manager().dbManager();
        auto article = std::dynamic_pointer_cast<HXMZArticle>(db.insertObjectWithName(HXMZArticle::EntityName));
        article->setIdentifier(id);
        article->setType(type);
        article->setDate(Foundation::Date { date });
        article->setIsNew(isNew);
        article->setIsLoaded(true);
        EXPECT_TRUE(db.saveObject(article));
        auto folder = article->localPath();
        FileSystem::createDirectories(folder);
        // Only the title and the body are given here. The date named in the attribute list below
        // has no entry in this file and comes from the article itself.
        FileSystem::writeFileAtomically(folder + "/variables_en.json", json(Foundation::Dictionary { { "title", title }, { "body", body } }));
        // The order of this list decides which value fills which %@ of the template: the title the
        // first, the date the second, the body the third. A test that writes its own index.tpl has
        // to keep three placeholders in this order.
        FileSystem::writeFileAtomically(folder + "/attributes.json", json(Foundation::Array { "title", "date", "body" }));
        FileSystem::writeFileAtomically(folder + "/index.tpl", "<html><body><h1>%@</h1><p>%@</p><p>%@</p></body></html>");
        UI::View swatch(UI::Rect { 0, 0, 80, 60 });
        // The red part depends on the identifier, so neighbouring articles have different
        // thumbnails: article 1 gets 40 + 20 * 1 = 60, article 2 gets 80. The colours repeat after
        // eight, but the value stays between 40 and 180.
        swatch.setBackgroundColor(UI::Color::rgb255(40 + 20 * (id % 8), 120, 160));
        auto image = Render::renderView(swatch);
        EXPECT_TRUE(image && image->writePNG(article->thumbLocalPath()));
        return article;
    }
    // Adds a link from one article to another at the end of its links. Only the identifier of the
    // target is recorded, so the function does not check that such an article is stored.
    void link(std::shared_ptr<HXMZArticle> const& from, int64_t to)
    {
        auto& db = HXMZManager::manager().dbManager();
        auto link = db.insertObjectWithName("HXMZLink");
        link->setValue("identifier", Foundation::Value(to));
        // The position is the number of links before this one is added: 0 for the first, 1 for the
        // second. Taken after addObject it would start at 1.
        link->setValue("position", Foundation::Value(int64_t(from->objects("links").size())));
        from->addObject("links", link);
        EXPECT_TRUE(db.saveObject(from));
    }
    // Reduces a list to its identifiers in the list's own order, so that one comparison checks
    // both the choice and the sorting. Each article must have an identifier, because it is
    // dereferenced without a check.
    static std::vector<int64_t> ids(HXMZArticleList const& list)
    {
        std::vector<int64_t> result;
        for (auto const& article : list)
            result.push_back(*article->identifier());
        return result;
    }

    // Stands in for the presenter of the magazine and counts how often it is asked to dismiss it.
    // It dismisses nothing itself, so the screen stays up after the close button.
    struct Closer final : HXModalControllerDelegate {
        int closed { 0 };
        void willDismissModalController(UI::ViewController&) override { ++closed; }
    };

    // The tablet magazine as the main menu presents it.
    std::shared_ptr<MagazineArticlesViewController_iPad> openTablet(UI::InterfaceOrientation orientation)
    {
        // Starts a new application in the wanted orientation, dropping the one from SetUp() or
        // from an earlier call, so a test may call this several times, as the one about languages
        // does.
        UI::Application::reset(orientation);
        menu = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(menu);
        auto magazine = std::make_shared<MagazineArticlesViewController_iPad>();
        magazine->setDelegate(&closer);
        menu->presentModalViewController(std::make_shared<UI::NavigationController>(magazine), false);
        // The first wait lets the screen appear and ask for its titles and its page, which sends
        // their files to the worker. readFiles() can then wait for something that has really been
        // asked for.
        driver.wait(1);
        readFiles();
        return magazine;
    }
    // Titles and pages show once the worker has read their files.
    void readFiles()
    {
        // Blocks until the worker is done. The results reach the screens only when the loop runs
        // again, hence the wait that follows.
        HXMZArticleFiles::shared().waitUntilRead();
        driver.wait(1);
    }

    UI::TestDriver driver;
    // Root of the application under the presented magazine. It is set by openTablet() and stays
    // null in tests that build their own navigation.
    std::shared_ptr<UI::ViewController> menu;
    // The magazine is given this object's address, so it is a member of the fixture: it outlives
    // the test's body and is still there while TearDown() takes the application down.
    Closer closer;
};

// The list takes the first span that holds anything, in the order unread, last week, last month,
// all. Each step below stores an article that makes an earlier span match, and checks that the
// articles of the later spans drop out of the result.
TEST_F(MagazineScreenTest, ListChoiceFallsBackFromUnreadToWeekToMonthToAll)
{
    using Ids = std::vector<int64_t>;
    using Span = MagazineViewController::ListSpan;
    Foundation::Date now { Noon10May };
    Span span = Span::Range;
    // Goes through afterReading() because a search compares titles, and those are known only once
    // the worker has read the files. The span is written to the variable above on each call, so it
    // belongs to the latest choice.
    auto choose = [&](std::optional<std::string> search = std::nullopt) {
        return ids(afterReading([&] { return MagazineViewController::chooseArticles(0, search, std::nullopt, std::nullopt, now, &span); }));
    };
    // Sixty days back is outside both the week and the month, so with this article alone the
    // choice falls through to the last span.
    stored(1, Noon10May - 60 * Day, "Old news");
    EXPECT_EQ(choose(), (Ids { 1 }));
    EXPECT_EQ(span, Span::All);
    // Both lie within the month that starts on April 10: twenty days back is April 20, twenty-five
    // is April 15. The newer comes first, and article 1 is no longer listed.
    stored(2, Noon10May - 20 * Day, "Month Flow");
    stored(3, Noon10May - 25 * Day, "Month tea");
    EXPECT_EQ(choose(), (Ids { 2, 3 }));
    EXPECT_EQ(span, Span::Month);
    stored(4, Noon10May - 3 * Day, "Week flow");
    // The start of the day seven days back counts as the last week.
    stored(5, HXNSDateAdditions::dayDate(Foundation::Date { Noon10May - 7 * Day }).seconds, "Week edge");
    EXPECT_EQ(choose(), (Ids { 4, 5 }));
    EXPECT_EQ(span, Span::Week);
    // Older than everything stored so far, yet it is listed alone: being unread counts before any
    // date.
    stored(6, Noon10May - 90 * Day, "Unread", HXMZArticle::ArticleType, true);
    EXPECT_EQ(choose(), (Ids { 6 }));
    EXPECT_EQ(span, Span::Unread);
    // Without this the unread article would still decide the first span. In the next search "Month
    // Flow" matches as well as "Week flow", but the week already has a hit, so the month is not
    // looked at.
    HXMZArticle::markAsReadAllArticles();

    // Search trims and ignores case; with nothing in the week it falls through to the month.
    EXPECT_EQ(choose(std::string("  FLOW ")), (Ids { 4 }));
    // Neither article of the week has this word, so the search goes on to the month and finds
    // article 3.
    EXPECT_EQ(choose(std::string("tea")), (Ids { 3 }));
    // A search without a match in any span ends with an empty list, not with the unfiltered one.
    EXPECT_EQ(choose(std::string("nothing")), Ids {});
}

// The two ends of a chosen range are widened to whole days: the start goes back to its midnight
// and the end runs on to the last moment of its day.
TEST_F(MagazineScreenTest, ArchiveRangeCoversWholeDays)
{
    double may1 = HXNSDateAdditions::dayDate(Foundation::Date { Noon10May - 9 * Day }).seconds;
    double may3 = may1 + 2 * Day;
    double may4 = may1 + 3 * Day;
    stored(1, may1, "First");
    // This is 23:59 on May 3, almost a day later than the end passed below, which is ten seconds
    // after midnight. It is found because the whole last day counts.
    stored(2, may3 + Day - 60, "Last minute of the 3rd");
    stored(3, may4, "Midnight of the 4th");
    stored(4, may1 - 1, "Before");
    // The start is 01:00 on May 1, an hour after article 1, which is listed all the same. Article
    // 4 lies one second before that day and article 3 at the first moment after the range, so both
    // stay out.
    auto list = MagazineViewController::chooseArticles(0, std::nullopt, Foundation::Date { may1 + 3600 }, Foundation::Date { may3 + 10 },
        Foundation::Date { Noon10May });
    EXPECT_EQ(ids(list), (std::vector<int64_t> { 2, 1 }));
    // A from date after the to date shows nothing.
    EXPECT_TRUE(MagazineViewController::chooseArticles(0, std::nullopt, Foundation::Date { may4 }, Foundation::Date { may1 }, Foundation::Date { Noon10May })
                    .empty());
}

// The first two rows of the archive report a range at once, while the third opens a screen for
// choosing dates that reports only when it is confirmed.
TEST_F(MagazineScreenTest, ArchiveChoicesReportTheirRanges)
{
    // Keeps the range reported last and the number of reports, so that a report too many shows up
    // in the count even if its dates happen to be right.
    struct Recorder final : MagazineArchiveViewControllerDelegate {
        std::optional<Foundation::Date> from;
        std::optional<Foundation::Date> to;
        int reports { 0 };
        void magazineArchiveViewController(MagazineArchiveViewController&, std::optional<Foundation::Date> f, std::optional<Foundation::Date> t) override
        {
            from = f;
            to = t;
            ++reports;
        }
    } recorder;
    auto archive = std::make_shared<MagazineArchiveViewController>();
    archive->setDelegate(&recorder);
    auto navigation = std::make_shared<UI::NavigationController>(archive);
    UI::Application::shared().setRootViewController(navigation);
    driver.wait(1);
    archive->tableView()->userSelectRow({ 0, 0 });
    // The start is a whole day, seven days back, whereas the end is the present moment and not the
    // end of the day.
    EXPECT_EQ(recorder.from, HXNSDateAdditions::dayDateByAddingNumberOfDays(Foundation::Date { Noon10May }, -7));
    EXPECT_EQ(recorder.to, Foundation::Date { Noon10May });
    archive->tableView()->userSelectRow({ 0, 1 });
    EXPECT_EQ(recorder.from, HXNSDateAdditions::dayDateByAddingNumberOfMonths(Foundation::Date { Noon10May }, -1));

    // Choose dates: one month back to now by default; Cancel in the picker changes nothing.
    archive->tableView()->userSelectRow({ 0, 2 });
    driver.wait(1);
    // The cast gives null if another screen is on top, and the assertion after it stops the test
    // before the pointer is used. The navigation controller keeps the screen alive; this pointer
    // does not own it.
    auto* chooser = dynamic_cast<MagazineArchiveChooseDateViewController*>(navigation->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->toDate(), Foundation::Date { Noon10May });
    EXPECT_EQ(chooser->fromDate(), HXNSDateAdditions::dayDateByAddingNumberOfMonths(Foundation::Date { Noon10May }, -1));
    EXPECT_TRUE(driver.savePNG(screenshotPath("phone-choose-dates.png")));
    chooser->tableView()->userSelectRow({ 0, 0 });
    driver.wait(1);
    ASSERT_TRUE(chooser->modalViewController());
    EXPECT_TRUE(driver.savePNG(screenshotPath("phone-choose-dates-picker.png")));
    auto* picker = dynamic_cast<DateController*>(
        dynamic_cast<UI::NavigationController*>(chooser->modalViewController())->topViewController());
    ASSERT_TRUE(picker);
    // The left button is Cancel. The start date checked after it must still be the default of one
    // month back.
    picker->leftNavigationButtonTapped();
    driver.wait(1);
    EXPECT_EQ(chooser->fromDate(), HXNSDateAdditions::dayDateByAddingNumberOfMonths(Foundation::Date { Noon10May }, -1));
    chooser->rightNavigationButtonTapped();
    // One report each from the week row, the month row and the confirmed dates. Opening the
    // chooser and cancelling its picker add none.
    EXPECT_EQ(recorder.reports, 3);
    EXPECT_EQ(recorder.to, Foundation::Date { Noon10May });
}

// Follows the tablet magazine in landscape from its opening to its close: the list and its
// caption, the page, the linked articles, the archive popover, a linked article and the close
// button.
TEST_F(MagazineScreenTest, TabletMagazineInBothOrientations)
{
    auto first = stored(1, Noon10May - Day, "Morning flow for busy days", HXMZArticle::ArticleType, true);
    // A program address is what brings the add button into the navigation bar. Nothing is served
    // under it, as the button is not tapped here.
    first->setProgramURL(server.url("/program.qjw"));
    HXMZManager::manager().dbManager().saveObject(first);
    stored(2, Noon10May - 2 * Day, "Golden milk after practice", HXMZArticle::RecipeType);
    stored(3, Noon10May - 4 * Day, "Breathing before sleep");
    link(first, 2);
    link(first, 3);

    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(HXMZArticle::unreadArticlesCount(), 0);
    // Opening marked everything read, so the list is the week's three, and says so above the list.
    EXPECT_EQ(ids(magazine->articles()), (std::vector<int64_t> { 1, 2, 3 }));
    auto const& caption = magazine->listCaptionLabel();
    EXPECT_EQ(caption->text(), Foundation::Strings::localized("Magazine_ListWeekTitle", "HXMagazineLocalization"));
    EXPECT_NE(caption->text(), "Magazine_ListWeekTitle");
    EXPECT_TRUE(TestSupport::showsWholeText(*caption));
    EXPECT_LE(caption->frame().maxY(), magazine->articlesTableView()->frame().minY());
    // In landscape the list stands permanently at the left edge, so the control that would hide it
    // has no use and is hidden itself.
    EXPECT_EQ(magazine->articlesView()->frame().x(), 0);
    EXPECT_TRUE(magazine->hideArticlesControl()->isHidden());
    ASSERT_TRUE(magazine->article());
    EXPECT_EQ(magazine->article()->identifier(), 1);
    EXPECT_EQ(magazine->title(), "Morning flow for busy days");
    EXPECT_NE(magazine->articleWebView()->pageSource().find("<h1>Morning flow for busy days</h1>"), std::string::npos);
    // Article 2 was linked before article 3, and the list keeps the order of their positions.
    EXPECT_EQ(ids(magazine->linkedArticles()), (std::vector<int64_t> { 2, 3 }));
    EXPECT_FALSE(magazine->linkedArticlesTableView()->isHidden());
    // Held by reference: the same name is used again after the linked article is shown and must
    // then see the changed buttons.
    auto const& right = magazine->rightNavigationButtons();
    EXPECT_NE(std::find(right.begin(), right.end(), magazine->addProgramButton()), right.end());
    EXPECT_GE(magazine->addProgramButton()->frame().width(), 60);
    EXPECT_TRUE(driver.savePNG(screenshotPath("tablet-landscape.png")));
    // The empty search field says what it searches.
    EXPECT_EQ(magazine->searchBar()->textField().displayText(), Foundation::Strings::localized("Magazine_SearchPlaceholder", "HXMagazineLocalization"));
    EXPECT_NE(magazine->searchBar()->textField().displayText(), "Magazine_SearchPlaceholder");

    // The archive popover; a week's range closes it.
    magazine->archiveButtonTapped();
    driver.wait(1);
    ASSERT_TRUE(magazine->activePopoverController());
    EXPECT_EQ(UI::Application::shared().visiblePopovers().size(), 1u);
    EXPECT_TRUE(driver.savePNG(screenshotPath("tablet-landscape-archive.png")));
    // Taps by the localized title, so the test does not depend on the wording. Choosing a range
    // has to do two things: close the popover and set the dates the caption is made from.
    EXPECT_TRUE(driver.tapText(Foundation::Strings::localized("Magazine_WeekTitle", "HXMagazineLocalization")));
    driver.wait(1);
    EXPECT_TRUE(UI::Application::shared().visiblePopovers().empty());
    EXPECT_TRUE(magazine->fromDate());
    // A chosen range is named by its dates.
    EXPECT_EQ(caption->text(), Foundation::Formatter::format(Foundation::Strings::localized("Magazine_ListRangeTitle", "HXMagazineLocalization"),
                                   HXNSDateAdditions::dayStringWithStyle(*magazine->fromDate(), 3), HXNSDateAdditions::dayStringWithStyle(*magazine->toDate(), 3)));

    // A linked article without a program: the add button goes.
    magazine->showLinkedArticle(magazine->linkedArticles()[0]);
    driver.wait(1);
    EXPECT_EQ(magazine->article()->identifier(), 2);
    EXPECT_EQ(std::find(right.begin(), right.end(), magazine->addProgramButton()), right.end());

    // Close asks the presenter.
    magazine->closeButtonTouched();
    EXPECT_EQ(closer.closed, 1);
}

// The article's page is the header of the table of linked articles. Whenever the width changes,
// the table, the header and the page have to follow together, or the text is cut off or the header
// has the wrong height.
TEST_F(MagazineScreenTest, TabletPageFitsItsWidthAfterEveryTurn)
{
    // Forty sentences wrap into a different number of lines at each width, so a height left over
    // from the previous orientation would not match the new layout.
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "Breathe in, lengthen the spine, breathe out and fold a little deeper. ";
    auto first = stored(1, Noon10May - Day, "Morning flow for busy days", HXMZArticle::ArticleType, false, body);
    stored(2, Noon10May - 2 * Day, "Golden milk after practice", HXMZArticle::RecipeType);
    link(first, 2);

    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    auto& table = *magazine->linkedArticlesTableView();
    auto& page = *magazine->articleWebView();
    // One step of the rotation: the orientation to turn to, the width the page must then have, and
    // the name of a screenshot, or null for none.
    struct Turn {
        UI::InterfaceOrientation orientation;
        double width;
        char const* shot;
    };
    // The page beside the list in landscape, the whole width in portrait.
    Turn const turns[] = {
        { UI::InterfaceOrientation::Portrait, 768, "tablet-turned-portrait.png" },
        { UI::InterfaceOrientation::LandscapeLeft, 1024 - MagazineArticlesViewController_iPad::PanelWidth, "tablet-turned-landscape.png" },
        { UI::InterfaceOrientation::PortraitUpsideDown, 768, nullptr },
    };
    // The magazine opens in landscape and the turns alternate between portrait and landscape, so
    // each one really changes the width. The steps build on each other: each starts from the
    // layout the last one left.
    for (auto const& turn : turns) {
        ASSERT_TRUE(driver.rotate(turn.orientation));
        driver.wait(1);
        SCOPED_TRACE(turn.width);
        EXPECT_EQ(table.bounds().width(), turn.width);
        EXPECT_EQ(page.frame().width(), turn.width);
        ASSERT_TRUE(table.tableHeaderView());
        EXPECT_EQ(table.tableHeaderView()->frame().width(), turn.width);
        // The header holds the page as laid out at this width.
        EXPECT_EQ(page.frame().height(), page.documentHeight() + 10);
        // Measured in the window's coordinates, so this also catches a page of the right width
        // that is placed too far to the right.
        EXPECT_LE(page.convertRect(page.bounds(), nullptr).maxX(), UI::Application::shared().window().bounds().maxX());
        if (turn.shot) {
            EXPECT_TRUE(driver.savePNG(screenshotPath(turn.shot)));
        }
    }
}

// The list's thumbnails are decoded on the decode workers, never while the window draws its rows,
// and kept: a row that comes back into view has its thumbnail at once.
TEST_F(MagazineScreenTest, ThumbnailsAreDecodedOffTheWindowsThreadAndKept)
{
    auto first = stored(1, Noon10May - Day, "Morning flow for busy days");
    stored(2, Noon10May - 2 * Day, "Golden milk after practice", HXMZArticle::RecipeType);
    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    auto& table = *magazine->articlesTableView();
    // Gives null both when the row has no cell and when its cell has no picture yet, so waiting
    // for a picture covers both.
    auto thumb = [&](int row) {
        auto* cell = dynamic_cast<MagazineArticleCell*>(table.cellForRowAtIndexPath({ 0, row }));
        return cell ? cell->thumbImageView()->image() : nullptr;
    };
    // Lays the window out without drawing it, which is enough for the table to make its cells and
    // for these to ask for their thumbnails.
    auto laidOut = [] { UI::Application::shared().window().layoutIfNeeded(); };
    // Waits for the workers' decodes to reach the rows, not for a time.
    auto shows = [&](std::vector<int> const& rows) {
        // Lays out again each time the condition is checked, as a finished decode may need a new
        // layout before it is seen in a row.
        return Foundation::RunLoop::main().runUntil([&] {
            laidOut();
            return std::all_of(rows.begin(), rows.end(), [&](int row) { return thumb(row) != nullptr; });
        });
    };
    laidOut();
    ASSERT_TRUE(shows({ 0, 1 }));
    {
        // While this object lives the decode workers are held back: what is asked for stays in the
        // queue and can be counted. The block around it matters, because the thumbnail awaited
        // after the block can arrive only once the workers are released.
        TestSupport::HeldDecodeWorkers workers;
        table.reloadData();
        laidOut();
        // With the workers held, these pictures can only be the ones kept from before. The empty
        // queue shows that no new decode was asked for either.
        EXPECT_TRUE(thumb(0));
        EXPECT_TRUE(thumb(1));
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(), 0u);

        // A thumbnail fetched anew is another picture: the rows come without it, and nothing waits
        // for its decode but the row.
        UI::View swatch(UI::Rect { 0, 0, 80, 60 });
        swatch.setBackgroundColor(UI::Color::rgb255(250, 10, 10));
        // Writes other contents to the same path. Only the row of article 1 may lose its picture;
        // the other is still kept, which is why one decode is waiting and not two.
        ASSERT_TRUE(Render::renderView(swatch)->writePNG(first->thumbLocalPath()));
        table.reloadData();
        laidOut();
        EXPECT_FALSE(thumb(0));
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(), 1u);
    }
    ASSERT_TRUE(shows({ 0 }));
    // The old thumbnail of article 1 has a red of 60, the new one 250, so the middle pixel tells
    // whether the row shows the new file.
    auto colour = thumb(0)->pixel(thumb(0)->pixelWidth() / 2, thumb(0)->pixelHeight() / 2);
    EXPECT_NEAR(colour.red * 255, 250, 2);
}

// An article page's pictures come from the decode workers at the size the page shows them, turned
// upright, whatever the size of their files within the cap of every picture: a photograph larger
// than the page's stylesheets may be shows as it does in the list and in a practice.
TEST_F(MagazineScreenTest, PagePicturesShowUprightAtTheirSizeWhateverTheSizeOfTheirFiles)
{
    std::vector<std::string> lines;
    // Collects what is logged while the page loads. The test ends by checking that nothing was, so
    // a picture refused or reported on the way makes it fail.
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    auto article = stored(1, Noon10May - Day, "Pictures");
    auto folder = article->localPath();
    // Stored rows: a file as large as its pixels.
    auto photo = TestSupport::storedPng(1750, 1750, [](int x, int y, int c) { return uint8_t((x * 7 + y * 3 + c * 50) & 0xff); });
    ASSERT_GT(photo.size(), MagazineViewController::MaxPageResourceBytes);
    ASSERT_TRUE(FileSystem::writeFileAtomically(folder + "/photo.png", photo));
    // Stored on its side, its left half red: upright, that half is on top.
    auto sideways = UI::Painter::renderImage({ 320, 160 }, 1, [](UI::Painter& p) {
        // The picture is 320 x 160, red from 0 to 160 and blue from there on. Turned upright it
        // becomes 160 x 320 with the border between the colours at half its height.
        p.fillRect({ 0, 0, 160, 160 }, UI::Color::rgb255(220, 0, 0));
        p.fillRect({ 160, 0, 160, 160 }, UI::Color::rgb255(0, 0, 220));
    })->encoded("jpeg", 95);
    Foundation::Data exif { 0xff, 0xe1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0 };
    // A JPEG starts with a two-byte marker, and the block that carries the orientation goes
    // directly after it, hence the offset of 2.
    sideways.insert(sideways.begin() + 2, exif.begin(), exif.end());
    ASSERT_TRUE(FileSystem::writeFileAtomically(folder + "/turned.jpg", sideways));
    // Replaces the template written by stored(). It still has three placeholders, for the title,
    // the date and the body, with the pictures between the last two.
    FileSystem::writeFileAtomically(folder + "/index.tpl",
        "<html><body><h1>%@</h1><p>%@</p><p><img src=\"photo.png\" style=\"width: 300px\"></p><p><img src=\"turned.jpg\"></p><p>%@</p></body></html>");

    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    auto& page = *magazine->articleWebView();
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return page.picturesOnTheirWay() == 0; }));
    // The sink writes to the local list, so it is removed as soon as the pictures have arrived.
    Foundation::Log::setSink(nullptr);
    auto shown = page.shownPicture("photo.png");
    ASSERT_TRUE(shown);
    // The style asks for 300 points and the page is shown at two pixels to a point, which gives
    // 600. The file's own 1750 pixels are not kept.
    EXPECT_EQ(shown->pixelWidth(), 600);
    EXPECT_EQ(shown->pixelHeight(), 600);
    auto turned = page.shownPicture("turned.jpg");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelWidth(), 160);
    EXPECT_EQ(turned->pixelHeight(), 320);
    // One point in each half of the upright picture: 60 lies above the border at 160, and 260
    // below it. The limits are loose because JPEG does not keep colours exactly; 220 of 255 is
    // about 0.86.
    auto top = turned->pixel(80, 60), bottom = turned->pixel(80, 260);
    EXPECT_GT(top.red, 0.7);
    EXPECT_LT(top.blue, 0.2);
    EXPECT_GT(bottom.blue, 0.7);
    // Laid out with both at once, the header holding all of it.
    EXPECT_GE(page.documentHeight(), 300 + 320);
    EXPECT_EQ(page.frame().height(), page.documentHeight() + 10);
    // The message is evaluated only when the check fails, and then there is at least one line to
    // show.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_TRUE(driver.savePNG(screenshotPath("tablet-page-pictures.png")));
}

// An article page whose large pictures have no size in its style: each is decoded for the window,
// only those near what the list shows of the page, within the page's budget, and as the list
// scrolls down and back up every picture in sight is shown again.
TEST_F(MagazineScreenTest, APageOfLargePicturesStaysWithinItsBudgetAsItScrolls)
{
    auto article = stored(1, Noon10May - Day, "Large pictures");
    auto folder = article->localPath();
    constexpr int Count = 7;
    // Gives each picture a colour of its own, so that a pixel tells which one is drawn: picture 0
    // has red 0 and blue 230, picture 6 has red 180 and blue 50.
    auto colour = [](int i) { return UI::Color::rgb255(uint8_t(30 * i), 90, uint8_t(230 - 30 * i)); };
    std::string pictures;
    for (int i = 0; i < Count; ++i) {
        auto image = UI::Painter::renderImage({ 2400, 1800 }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, 2400, 1800 }, colour(i)); });
        ASSERT_TRUE(image->writePNG(folder + "/p" + std::to_string(i) + ".png"));
        pictures += "<img src=\"p" + std::to_string(i) + ".png\"><br>";
    }
    FileSystem::writeFileAtomically(folder + "/index.tpl", "<html><body style=\"margin: 0\"><h1>%@</h1><p>%@</p>" + pictures + "<p>%@</p></body></html>");

    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    auto& page = *magazine->articleWebView();
    auto& list = *magazine->linkedArticlesTableView();
    auto name = [](int i) { return "p" + std::to_string(i) + ".png"; };
    // Nothing is drawn meanwhile: the list's scrolling alone brings the pictures (as a script's
    // steps, headless, do).
    auto settle = [&] {
        // The short wait comes first because right after scrolling a count of zero could also mean
        // that the pictures have not been asked for yet.
        driver.wait(0.1);
        return Foundation::RunLoop::main().runUntil([&] { return page.picturesOnTheirWay() == 0; });
    };
    // Where the list shows picture i (a little below its top), in the window.
    auto middleOf = [&](int i) {
        // The frames are in the page's coordinates and the result is in the window's, so it is
        // correct only for the present scroll position and has to be asked for again after each
        // step.
        auto frames = page.elementFrames("img");
        return page.convertPoint({ 100, frames[size_t(i)].y() + 200 }, nullptr);
    };
    ASSERT_TRUE(settle());
    ASSERT_TRUE(page.shownPicture(name(0)));
    // Decoded for the window's 1024 x 768 points, not at 2400 x 1800.
    EXPECT_EQ(page.shownPicture(name(0))->pixelWidth(), 2048);
    // The last picture is far below what the list shows at first, so it must not have been decoded
    // merely because the page contains it.
    EXPECT_FALSE(page.shownPicture(name(Count - 1)));

    // Down to the last picture, a picture at a time, and back up: each picture in sight is shown.
    std::vector<int> route;
    // The route is 0 to 6 and then 5 back to 0, thirteen stops. On the way back, pictures that
    // were given up for others have to be brought in again.
    for (int i = 0; i < Count; ++i)
        route.push_back(i);
    for (int i = Count - 2; i >= 0; --i)
        route.push_back(i);
    for (int i : route) {
        SCOPED_TRACE(i);
        auto frames = page.elementFrames("img");
        // The top of the picture is converted to the list's coordinates and used as the offset. It
        // is limited to the furthest the list can scroll, since the last picture may not reach the
        // top.
        list.setContentOffset({ 0, std::min(page.convertPoint({ 0, frames[size_t(i)].y() }, &list).y, list.maximumContentOffset().y) });
        ASSERT_TRUE(settle());
        EXPECT_LE(page.pictureBytes(), UI::WebView::PictureBudget);
        // Checked before the snapshot below, so the picture must have come through scrolling and
        // not because the window was drawn.
        ASSERT_TRUE(page.shownPicture(name(i)));
        // Asked for after the list has moved and come to rest, since the point in the window
        // depends on the offset.
        auto at = middleOf(i);
        auto drawn = driver.snapshot()->pixel(int(at.x), int(at.y));
        EXPECT_NEAR(drawn.red, colour(i).red, 0.02);
        EXPECT_NEAR(drawn.blue, colour(i).blue, 0.02);
        if (i == Count - 1) {
            EXPECT_FALSE(page.shownPicture(name(0))) << "the farthest went for the near ones";
        }
    }
}

// Reads the selection picture's own pixels behind the title and the date and compares them with
// the colours of the text. This way a new picture or a new text colour that makes the selected row
// hard to read is noticed.
TEST_F(MagazineScreenTest, TabletSelectedArticleKeepsItsTitleAndDateReadable)
{
    stored(1, Noon10May - Day, "Morning flow for busy days");
    stored(2, Noon10May - 2 * Day, "Golden milk after practice", HXMZArticle::RecipeType);
    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    UI::Application::shared().window().layoutIfNeeded();
    auto* cell = dynamic_cast<MagazineArticleCell*>(magazine->articlesTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->isSelected());
    auto* selected = dynamic_cast<UI::ImageView*>(cell->viewWithTag(MagazineArticleCell::SelectedBackgroundTag));
    ASSERT_TRUE(selected && selected->image());
    auto const& image = *selected->image();
    auto cellSize = cell->bounds().size;
    // The selection is drawn at its own size from the bottom: it must cover the whole cell.
    ASSERT_GE(image.size().width, cellSize.width);
    ASSERT_GE(image.size().height, cellSize.height);

    // Relative luminance as the web accessibility guidelines define it: each channel is made
    // linear first and then weighted, green the most.
    auto luminance = [](UI::Color c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    auto contrast = [&](UI::Color a, UI::Color b) {
        // The lighter colour goes on top, so the order of the arguments does not matter. Black on
        // white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
        double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // Under every corner and the middle of the title and the date, the selection's colour: the title
    // as readable as body text (4.5:1), the small date at least 3:1.
    struct Case {
        std::shared_ptr<UI::Label> label;
        double contrast;
    };
    for (auto const& [label, wanted] : { Case { cell->titleLabel(), 4.5 }, Case { cell->dateLabel(), 3 } }) {
        auto rect = label->convertRect(label->bounds(), cell);
        // One point is taken off the far corner because the maximum edges already lie outside the
        // rectangle.
        for (auto point : { rect.origin, UI::Point { rect.maxX() - 1, rect.maxY() - 1 }, rect.center() }) {
            // Turns a point in the cell into a pixel of the picture, which is centred across the
            // cell and aligned with its bottom. For example, with a cell 320 wide and a picture
            // 340 wide the difference is -10, so x = 20 in the cell is 30 in the picture, then
            // multiplied by the scale.
            int x = int((point.x - (cellSize.width - image.size().width) / 2) * image.scale());
            int y = int((point.y - (cellSize.height - image.size().height)) * image.scale());
            auto ground = image.pixel(x, y);
            // The pixel has to be nearly opaque. Otherwise something behind the selection would
            // shine through, and the contrast worked out from this colour would not be what the
            // reader sees.
            EXPECT_GT(ground.alpha, 0.9) << label->text();
            EXPECT_GE(contrast(label->textColor(), ground), wanted) << label->text() << " at " << x << "," << y;
        }
    }
    EXPECT_TRUE(driver.savePNG(screenshotPath("tablet-selected-article.png")));
}

// On an English desktop, the list, the article's page and the archive's dates are written as the
// interface's language writes a date.
TEST_F(MagazineScreenTest, DatesAreWrittenInTheInterfaceLanguage)
{
    // The locale stays at en_US while the language changes in the loop, so a date formatted by the
    // locale would fail in the other languages.
    Foundation::Locale::setCurrent("en_US");
    auto article = stored(1, Noon10May - Day, "Morning flow for busy days");
    FileSystem::writeFileAtomically(article->localPath() + "/index.tpl", "<html><body><h1>%@</h1><p class=\"date\">%@</p><p>%@</p></body></html>");
    // The long form is the article's date, one day before the fixed noon; the medium form is the
    // start date of the archive's chooser, one month before it.
    struct Case {
        char const* language;
        char const* longDay;
        char const* mediumDay;
    };
    // The Russian texts contain narrow no-break spaces (U+202F) after the year. An ordinary space
    // there would not match.
    Case const cases[] = {
        { "en", "May 9, 2026", "Apr 10, 2026" },
        { "de", "9. Mai 2026", "10.04.2026" },
        { "ru", "9 \u043C\u0430\u044F 2026\u202F\u0433.", "10 \u0430\u043F\u0440. 2026\u202F\u0433." },
        { "es", "9 de mayo de 2026", "10 abr 2026" },
        { "fr", "9 mai 2026", "10 avr. 2026" },
        { "it", "9 maggio 2026", "10 apr 2026" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the magazine is opened, and the magazine is opened anew for each language, so
        // the dates are written from scratch each time.
        Foundation::Strings::setPreferredLanguages({ c.language });
        auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
        UI::Application::shared().window().layoutIfNeeded();
        auto* cell = dynamic_cast<MagazineArticleCell*>(magazine->articlesTableView()->cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->dateLabel()->text(), c.longDay);
        EXPECT_TRUE(TestSupport::showsWholeText(*cell->dateLabel()));
        // Looks for the whole paragraph with its closing tag, so a date with anything before or
        // after it is not accepted.
        EXPECT_NE(magazine->articleWebView()->pageSource().find(std::string("<p class=\"date\">") + c.longDay + "</p>"), std::string::npos);
        if (std::string(c.language) == "ru") {
            EXPECT_TRUE(driver.savePNG(screenshotPath("tablet-landscape-ru.png")));
        }

        // The archive's own dates: the month back to today, in the medium style.
        auto chooser = std::make_shared<MagazineArchiveChooseDateViewController>();
        chooser->setFromDate(HXNSDateAdditions::dayDateByAddingNumberOfMonths(Foundation::Date { Noon10May }, -1));
        chooser->setToDate(Foundation::Date { Noon10May });
        auto navigation = std::make_shared<UI::NavigationController>(chooser);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(1);
        EXPECT_TRUE(driver.findByText(c.mediumDay)) << c.mediumDay;
    }
    Foundation::Strings::setPreferredLanguages({});
    // The fixture's TearDown() resets the languages but not the locale, so a test that changes the
    // locale puts it back itself.
    Foundation::Locale::setCurrent({});
}

// In portrait the list waits beyond the left edge and slides in over the page. The test follows it
// in and out, and then checks the archive popover across rotations.
TEST_F(MagazineScreenTest, TabletPortraitSlidesTheListIn)
{
    stored(1, Noon10May - Day, "Morning flow for busy days");
    stored(2, Noon10May - 2 * Day, "Golden milk after practice", HXMZArticle::RecipeType);
    auto magazine = openTablet(UI::InterfaceOrientation::Portrait);
    // A negative x means that the list starts outside the window; when it is shown its x is
    // exactly 0.
    EXPECT_LT(magazine->articlesView()->frame().x(), 0);
    auto const& left = magazine->leftNavigationButtons();
    EXPECT_NE(std::find(left.begin(), left.end(), magazine->articlesButton()), left.end());
    EXPECT_TRUE(driver.savePNG(screenshotPath("tablet-portrait.png")));

    magazine->articlesButtonTouched();
    driver.wait(1);
    EXPECT_EQ(magazine->articlesView()->frame().x(), 0);
    EXPECT_FALSE(magazine->hideArticlesControl()->isHidden());
    magazine->hideArticles();
    driver.wait(1);
    EXPECT_LT(magazine->articlesView()->frame().x(), 0);

    magazine->archiveButtonTapped();
    driver.wait(1);
    EXPECT_TRUE(driver.savePNG(screenshotPath("tablet-portrait-archive.png")));
    // Rotating closes the popover.
    EXPECT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    driver.wait(1);
    EXPECT_TRUE(UI::Application::shared().visiblePopovers().empty());
    EXPECT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    driver.wait(1);
    magazine->archiveButtonTapped();
    driver.wait(1);
    EXPECT_TRUE(driver.tapText(Foundation::Strings::localized("Magazine_MonthTitle", "HXMagazineLocalization")));
    driver.wait(1);
    EXPECT_TRUE(UI::Application::shared().visiblePopovers().empty());
    // Choosing a range in portrait also slides the list in, so that its result can be seen.
    EXPECT_EQ(magazine->articlesView()->frame().x(), 0);
}

// A page may load files from its article's folder and nothing else, and its links may lead only to
// web addresses. The template tries several ways out of the folder, and each must fail without a
// request or an alert.
TEST_F(MagazineScreenTest, PagesReadOnlyTheirOwnFolder)
{
    TestSupport::writeBytes(root + "/secret.css", "h1 { color: red; }");
    auto article = stored(1, Noon10May - Day, "Hostile");
    // The link lies inside the article's folder but its target does not, so checking the path
    // alone would not be enough to refuse it.
    std::filesystem::create_symlink(root + "/secret.css", article->localPath() + "/linked.css");
    FileSystem::writeFileAtomically(article->localPath() + "/index.tpl",
        "<html><head><link rel=\"stylesheet\" href=\"file://" + root + "/secret.css\"><link rel=\"stylesheet\" href=\"linked.css\"></head>"
        "<body><h1>%@</h1><p>%@ %@</p><img src=\"/dev/zero\"><img src=\"" + server.url("/remote.png") + "\">"
        "<img src=\"../../../../secret.css\">"
        "<p><a href=\"file:///etc/passwd\">local</a></p><p><a href=\"https://example.com/more\">more</a></p></body></html>");
    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    auto const& page = *magazine->articleWebView();
    EXPECT_NE(page.pageSource().find("Hostile"), std::string::npos);
    // The page names a picture on the test server, so the empty list shows that loading the page
    // did not ask for it.
    EXPECT_TRUE(server.requests().empty());
    for (std::string const& url : std::vector<std::string> { "file://" + root + "/secret.css", "/dev/zero", page.resolve("linked.css"), page.resolve("../../../../secret.css"),
             server.url("/remote.png") })
        EXPECT_FALSE(page.readResource(url)) << url;
    // A file of the article itself can be read. This shows that the refusals above come from the
    // rule and not from reading that fails altogether.
    EXPECT_TRUE(page.readResource(page.resolve("thumb.jpg")));

    // A tapped local link is refused; a web link goes to the desktop browser; the page stays.
    auto& web = *magazine->articleWebView();
    web.linkClicked("file:///etc/passwd");
    web.linkClicked("https://example.com/more");
    driver.wait(1);
    // Opened addresses are recorded, and SetUp() has cleared the record. Only the second click may
    // appear in it.
    EXPECT_EQ(Net::URLOpener::shared().openedURLs(), (std::vector<std::string> { "https://example.com/more" }));
    EXPECT_EQ(web.url(), "file://" + article->localPath() + "/");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());

    // A web link that is no address (a space the page left in it) says so and is not handed on.
    web.linkClicked("HTTPS://example.com/two words");
    driver.wait(1);
    // Still the one address from before. The scheme in capitals is treated as a web link all the
    // same, because an alert about the address is shown.
    EXPECT_EQ(Net::URLOpener::shared().openedURLs().size(), 1u);
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), englishText("LinkNotOpenedAlert"));
        EXPECT_EQ(alerts[0]->message(), Foundation::Formatter::format(englishText("LinkNotAnAddressAlertMessage"), "HTTPS://example.com/two words"));
        // Answered here so that the next link's alert is again the only visible one.
        driver.answerAlertIndex(0);
    }

    // Without a program to open it, the link says so and shows its address; the page stays.
    TestSupport::OpenerThatCannotStart missing;
    web.linkClicked("https://example.com/more");
    auto alerts = UI::Application::shared().visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), englishText("LinkNotOpenedAlert"));
    EXPECT_EQ(alerts[0]->message(), Foundation::Formatter::format(englishText("LinkNotOpenedAlertMessage"), "https://example.com/more"));
    EXPECT_EQ(web.url(), "file://" + article->localPath() + "/");
}

// Failed downloads are told apart by whether a server answered: an error status gives the alert
// about the content server, no connection the one about the internet.
TEST_F(MagazineScreenTest, FailedProgramDownloadSaysWhetherTheServerOrTheConnectionFailed)
{
    // A server that answers an error was reached; a port nobody listens on was not.
    server.respond("/missing.qjw", 404, "");
    server.respond("/broken.qjw", 500, "");
    std::string unreachable;
    {
        // Starts a server only to get a port and takes its address. When the block ends the server
        // is gone, so nobody answers there any more.
        TestSupport::TestServer closed;
        unreachable = closed.url("/program.qjw");
    }
    struct Case {
        char const* name;
        std::string url;
        char const* title;
    };
    std::vector<Case> cases = {
        { "not found", server.url("/missing.qjw"), "ContentServerErrorAlertTitle" },
        { "server error", server.url("/broken.qjw"), "ContentServerErrorAlertTitle" },
        { "nobody listening", unreachable, "InternetErrorAlertTitle" },
    };
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/")));
    auto article = stored(1, Noon10May - Day, "With a program");
    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    // Switches from the virtual clock to the default loop for the downloads. It comes after
    // openTablet(), whose waits are meant for the virtual one.
    Foundation::RunLoop::resetMain();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed on the object without saving. The open magazine sees the new address because it
        // works with this same article.
        article->setProgramURL(c.url);
        magazine->addProgramButtonTouched();
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([] { return !UI::Application::shared().visibleAlerts().empty(); }, 20));
        EXPECT_EQ(UI::Application::shared().visibleAlerts().front()->title(), englishText(c.title));
        // A failed download must leave nothing behind in the temporary folder, not even an empty
        // file.
        EXPECT_TRUE(FileSystem::list(Paths::tmp()).empty());
        driver.answerAlertIndex(0);
    }
    // Confirms that the request really reached the server, so that the alert was caused by its
    // answer.
    EXPECT_FALSE(server.requests("/missing.qjw").empty());
}

// A downloaded program goes from the temporary folder to the import and is then deleted, whether
// or not the import accepts it.
TEST_F(MagazineScreenTest, DownloadedProgramIsHandedToTheImportAndRemoved)
{
    // An http feed beside the default local content folder: the program comes from its own address.
    auto content = root + "/content";
    ASSERT_TRUE(FileSystem::createDirectories(content));
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value("file://" + content));
    auto article = stored(1, Noon10May - Day, "With a program");
    article->setProgramURL(server.url("/program.qjw"));
    HXMZManager::manager().dbManager().saveObject(article);
    server.serveFile("/program.qjw", TestSupport::buildZip({ ZipEntry::file("program.qjwp", "<plist/>") }));
    ASSERT_TRUE(FileSystem::createDirectories(Paths::tmp()));
    // An unrelated file in the same folder. It has to survive, which shows that the clean-up
    // removes the download alone and does not empty the folder.
    ASSERT_TRUE(FileSystem::writeFileAtomically(Paths::join(Paths::tmp(), "kept.txt"), std::string_view("x")));
    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    Foundation::RunLoop::resetMain();
    magazine->addProgramButtonTouched();
    // Checked before the loop runs: the loading view has to show as soon as the button is touched,
    // not when the first bytes arrive.
    EXPECT_GT(magazine->loadingView()->alpha(), 0);
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([] { return !UI::Application::shared().visibleAlerts().empty(); }, 20));
    // No user is logged in here, so the import refuses it; the file is gone either way.
    EXPECT_EQ(UI::Application::shared().visibleAlerts().front()->title(), englishText("SharedFileNoUserAlert"));
    EXPECT_EQ(server.requests("/program.qjw").size(), 1u);
    EXPECT_EQ(FileSystem::list(Paths::tmp()), std::vector<std::string> { "kept.txt" });
    // The loader is let go once the download is over, so nothing of it stays with the screen.
    EXPECT_FALSE(magazine->programLoader());
}

// A program that the rules do not allow gets an alert of its own with the reason, not the one
// about the connection. The rules cover the address, the target of a redirect and the size.
TEST_F(MagazineScreenTest, ProgramsTheFeedRulesRefuseAreReportedAsRefusedNotAsNoConnection)
{
    server.handleRaw("/redirect.qjw", [this](TestSupport::RecordedRequest const&) {
        return TestSupport::TestServer::RawReply { 302, "", { { "Location", "file://" + root + "/program.qjw" } }, 0 };
    });
    // The local file exists and is a proper archive, so a refusal cannot be explained by a missing
    // or broken file.
    ASSERT_TRUE(FileSystem::writeFileAtomically(root + "/program.qjw", TestSupport::buildZip({ ZipEntry::file("program.qjwp", "<plist/>") })));
    // Declared larger than a shared program file may be; the body is never sent.
    server.serveGeneratedFile("/huge.qjw", SharedFileMaximumBytes + 1);
    // The last field is the path the server should be asked for, or null if the address must be
    // refused before any request is made.
    struct Case {
        char const* name;
        std::string url;
        char const* reason;
        char const* requested;
    };
    std::vector<Case> cases = {
        { "a local file under an http feed", "file://" + root + "/program.qjw", "Magazine_ProgramAddressRefused", nullptr },
        { "another scheme", "ftp://127.0.0.1/program.qjw", "Magazine_ProgramAddressRefused", nullptr },
        { "a redirect to a local file", server.url("/redirect.qjw"), "Magazine_ProgramAddressRefused", "/redirect.qjw" },
        { "too large", server.url("/huge.qjw"), "Magazine_ProgramTooLarge", "/huge.qjw" },
    };
    auto article = stored(1, Noon10May - Day, "With a program");
    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    Foundation::RunLoop::resetMain();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests are counted for each case by itself, so those of the case before are
        // dropped first.
        server.clearRequests();
        article->setProgramURL(c.url);
        magazine->addProgramButtonTouched();
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([] { return !UI::Application::shared().visibleAlerts().empty(); }, 20));
        auto alert = UI::Application::shared().visibleAlerts().front();
        EXPECT_EQ(alert->title(), englishText("Magazine_ProgramRefusedTitle", "HXMagazineLocalization"));
        EXPECT_EQ(alert->message(), englishText(c.reason, "HXMagazineLocalization"));
        // The redirect counts as one request: the first address is fetched, and its target is
        // refused. The two refused addresses give none.
        EXPECT_EQ(server.requests().size(), c.requested ? 1u : 0u);
        EXPECT_EQ(magazine->loadingView()->alpha(), 0);
        EXPECT_FALSE(FileSystem::exists(MagazineViewController::programDownloadPath()));
        driver.answerAlertIndex(0);
    }
}

// Goes through the phone's three screens: the home page with its tiles, the list behind the button
// for more, and the article's page.
TEST_F(MagazineScreenTest, PhoneHomeListAndArticle)
{
    stored(1, Noon10May - Day, "Morning flow for busy days", HXMZArticle::ArticleType, true);
    stored(2, Noon10May - 3 * Day, "Balance poses step by step", HXMZArticle::ArticleType, true);
    stored(3, Noon10May - 2 * Day, "Golden milk after practice", HXMZArticle::RecipeType, true);
    // SetUp() made the application in landscape; the phone screens are shown upright, so it is
    // made again.
    UI::Application::reset(UI::InterfaceOrientation::Portrait);
    auto home = std::make_shared<MagazineHomeViewController>();
    auto navigation = std::make_shared<UI::NavigationController>(home);
    UI::Application::shared().setRootViewController(navigation);
    driver.wait(1);
    auto const& tiles = home->articleButtons();
    readFiles();
    // Two of the three stored entries are articles and get a tile each. The recipe does not count,
    // and tiles without an article are hidden rather than left empty.
    EXPECT_FALSE(tiles[0]->isHidden());
    EXPECT_FALSE(tiles[1]->isHidden());
    EXPECT_TRUE(tiles[2]->isHidden());
    EXPECT_TRUE(tiles[3]->isHidden());
    EXPECT_EQ(tiles[0]->textLabel()->text(), "Morning flow for busy days");
    EXPECT_FALSE(home->moreArticlesButton()->isHidden());
    EXPECT_EQ(HXMZArticle::unreadArticlesCount(), 0);
    EXPECT_TRUE(driver.savePNG(screenshotPath("phone-home.png")));

    home->buttonTouched(*home->moreArticlesButton());
    driver.wait(1);
    auto* list = dynamic_cast<MagazineArticlesViewController_iPhone*>(navigation->topViewController());
    ASSERT_TRUE(list);
    // Opening the home page has marked everything as read, so the list is the week's, newest first
    // and without the recipe.
    EXPECT_EQ(ids(list->articles()), (std::vector<int64_t> { 1, 2 }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("phone-list.png")));

    list->articlesTableView()->userSelectRow({ 0, 0 });
    driver.wait(1);
    readFiles();
    auto* article = dynamic_cast<MagazineArticleViewController_iPhone*>(navigation->topViewController());
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title(), "Morning flow for busy days");
    EXPECT_NE(article->articleWebView()->pageSource().find("Morning flow"), std::string::npos);
    EXPECT_TRUE(driver.savePNG(screenshotPath("phone-article.png")));
}

// With nothing but a recipe in the store the home page has no tile to fill, and the button for
// more has no list to lead to.
TEST_F(MagazineScreenTest, PhoneHomeWithoutArticles)
{
    stored(3, Noon10May - 2 * Day, "Only a recipe", HXMZArticle::RecipeType);
    UI::Application::reset(UI::InterfaceOrientation::Portrait);
    auto home = std::make_shared<MagazineHomeViewController>();
    UI::Application::shared().setRootViewController(std::make_shared<UI::NavigationController>(home));
    driver.wait(1);
    for (auto const& tile : home->articleButtons())
        EXPECT_TRUE(tile->isHidden());
    EXPECT_TRUE(home->moreArticlesButton()->isHidden());
}

// An article's archive brings any picture its page may show: a photo of 20 MB (larger than an
// archive entry could be before) keeps the article in the list, loaded, with the photo on its page.
TEST_F(MagazineScreenTest, AnArticleWithALargePhotoIsListedAndItsPageShowsThePhoto)
{
    auto photo = TestSupport::storedPng(2700, 2700, [](int x, int y, int c) { return uint8_t((x + 2 * y + c * 90) & 0xff); });
    // At three bytes a pixel 2700 x 2700 comes to 21,870,000 bytes, a little over the 20,971,520
    // asked for here. The next line keeps it within what a picture file may have, so only the size
    // of the archive entry is put to the test.
    ASSERT_GT(photo.size(), 20ull << 20);
    ASSERT_LT(photo.size(), Pictures::PictureDecoder::MaximumFileSize);
    std::string archive = TestSupport::buildZip({
        ZipEntry::file("variables_en.json", json(Foundation::Dictionary { { "title", "Large photo" }, { "body", "Body" } })),
        ZipEntry::file("attributes.json", json(Foundation::Array { "title", "body" })),
        ZipEntry::file("index.tpl", "<html><body><h1>%@</h1><p><img src=\"photo.png\" style=\"width: 300px\"></p><p>%@</p></body></html>"),
        ZipEntry::file("photo.png", std::string(photo.begin(), photo.end())),
    });
    serveFeed({ entry(1, "article", Noon10May - Day) });
    serveFiles(1, archive);
    // Unlike the articles made by stored(), this one comes the whole way: the feed, the download,
    // the unpacking and the store.
    ASSERT_TRUE(runUpdate());
    ASSERT_TRUE(article(1)->isLoaded());

    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(ids(magazine->articles()), (std::vector<int64_t> { 1 }));
    ASSERT_TRUE(magazine->article());
    EXPECT_EQ(magazine->title(), "Large photo");
    auto& page = *magazine->articleWebView();
    driver.snapshot();
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return page.picturesOnTheirWay() == 0; }));
    auto shown = page.shownPicture("photo.png");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 600);
}

// An archive refused (by the unpack, or by its download's cap) leaves its article in the list,
// unloaded as after a failed download, and opening it says why, once for each choice of it: too
// large, as a whole or for one entry, or not to be unpacked.
TEST_F(MagazineScreenTest, AnArticleWhoseArchiveIsRefusedStaysListedAndSaysSoWhenOpened)
{
    // Gathers the log of the update. Each refused archive must be reported there exactly once.
    std::vector<std::string> lines;
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    // The higher the identifier, the newer the article, and all four lie within the last week, so
    // the list is expected as 4, 3, 2, 1.
    serveFeed({ entry(1, "article", Noon10May - 4 * Day), entry(2, "article", Noon10May - 3 * Day), entry(3, "article", Noon10May - 2 * Day),
        entry(4, "article", Noon10May - Day) });
    serveFiles(1, pageArchive("Whole"));
    serveFiles(2, pageArchive("Refused", { ZipEntry::symlink("evil.txt", "/etc/passwd") }));
    // An entry that says it unpacks to more than an entry may: judged before a byte is written.
    auto large = ZipEntry::file("photo.png", "small");
    // Only the size written in the entry is too large, by one byte; its contents are five bytes
    // long. The refusal therefore has to rest on the announced size.
    large.declaredSize = uint32_t(HXMZManager::MaxArchiveEntryBytes + 1);
    serveFiles(3, pageArchive("Large entry", { large }));
    // An archive that announces more than an archive may be is given up before its body.
    server.serveFile("/files/4/thumb.jpg", "thumb-bytes");
    // The thumbnail and the archive are set up separately because serveFiles() needs the archive's
    // bytes, and here only an announced length of one byte over the limit is wanted.
    server.serveGeneratedFile("/files/4/archive.zip", HXMZManager::MaxArchiveBytes + 1);
    ASSERT_TRUE(runUpdate());
    Foundation::Log::setSink(nullptr);
    using Refusal = HXMZManager::ArchiveRefusal;
    // What is expected for each article. An empty refusal goes with null texts: the archive was
    // taken, and neither an alert nor a log line may follow.
    struct Case {
        int64_t id;
        std::optional<Refusal> refusal;
        char const* message;
        char const* logged;
    } const cases[] = {
        { 1, std::nullopt, nullptr, nullptr },
        { 2, Refusal::CannotUnpack, "Magazine_ArticleNotUnpacked", "the archive of article 2 was refused (" },
        { 3, Refusal::TooLarge, "Magazine_ArticleTooLarge", "the archive of article 3 was refused (" },
        { 4, Refusal::TooLarge, "Magazine_ArticleTooLarge", "the archive of article 4 was refused (larger than 64 MB)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        // An article is loaded exactly when its archive was not refused.
        EXPECT_EQ(article(c.id)->isLoaded(), !c.refusal);
        EXPECT_EQ(HXMZManager::manager().archiveRefusal(c.id), c.refusal);
        if (c.logged) {
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](auto const& line) { return line.find(c.logged) != std::string::npos; }), 1);
        }
    }
    EXPECT_FALSE(FileSystem::exists(article(4)->archiveLocalPath()));

    // The newest is shown as the magazine opens.
    auto magazine = openTablet(UI::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(ids(magazine->articles()), (std::vector<int64_t> { 4, 3, 2, 1 }));
    ASSERT_TRUE(magazine->article());
    EXPECT_EQ(magazine->article()->identifier(), 4);
    // Opening the magazine counts as choosing the newest article, so its alert is already there.
    // It is answered now, so that the reload below starts without any.
    ASSERT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
    driver.answerAlertIndex(0);
    EXPECT_TRUE(magazine->articleWebView()->pageSource().empty());

    // Turning shows the same article again without a word.
    magazine->reloadArticle();
    driver.wait(1);
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());

    // Each chosen article tells why its archive was refused; the whole one says nothing.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        // Article 4 was already explained when the magazine opened, and it is explained again
        // here, because choosing an article anew is a new occasion.
        magazine->showArticle(article(c.id));
        driver.wait(1);
        readFiles();
        auto const& alerts = UI::Application::shared().visibleAlerts();
        if (!c.message) {
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(magazine->title(), "Whole");
            // The article with the whole archive has no alert to answer, so the rest of the loop
            // does not apply to it.
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.front()->title(), englishText("Magazine_ArticleRefusedTitle", "HXMagazineLocalization"));
        EXPECT_EQ(alerts.front()->message(), englishText(c.message, "HXMagazineLocalization"));
        driver.answerAlertIndex(0);
    }

    // The next update fetches it again; taken this time, it is no longer refused.
    serveFiles(2, pageArchive("Fixed"));
    ASSERT_TRUE(runUpdate());
    EXPECT_TRUE(article(2)->isLoaded());
    // A successful download also clears the remembered refusal; otherwise the article would still
    // be reported as refused although it is loaded.
    EXPECT_FALSE(HXMZManager::manager().archiveWasRefused(2));
}

}
