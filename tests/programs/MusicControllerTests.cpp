// The music chooser: ticks and previews of the built-in playlists, the like-bonus badge, fetching a
// playlist's tracks from a loopback content server (one item per file, failure, cancel, closing the
// chooser mid-download, an unsafe file name), the user's own playlists with the editor pushed inside
// the chooser's popover, and drawings in both orientations.
#include "ProgramsFixture.h"

#include <support/ContentFiles.h>

#include <Playlist.h>
#include <Track.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/Settings.h>
#include <loading/LoadingView.h>
#include <net/Reachability.h>
#include <programs/MusicController.h>
#include <programs/PlaylistController.h>
#include <programs/SelectCell.h>
#include <support/TestServer.h>
#include <ui/AlertView.h>
#include <ui/NavigationBar.h>
#include <ui/PopoverController.h>
#include <support/EnglishText.h>

using namespace ProgramsTest;

namespace {

// Exercises the music chooser on playlists in the user's store, inside the popover it lives in,
// with a delegate that records each report, null included, so that tests can count reports as well
// as compare playlists. MusicTest builds the chooser and can put track files on disk, so that
// choosing a row previews without a fetch. MusicDownloadTest adds a loopback server and a stored
// previous choice for rows whose files are absent. open() has to come before cell(), rowOf() and
// checkedRows(), and files meant to count as present have to be placed before their row is chosen.
struct RecordingMusicDelegate : MusicControllerDelegate {
    void musicControllerDidSelectPlaylist(MusicController&, std::shared_ptr<Playlist> const& playlist) override
    {
        reports.push_back(playlist);
    }
    std::vector<std::shared_ptr<Playlist>> reports;
};

class MusicTest : public ProgramsTestBase {
protected:
    void TearDown() override
    {
        // Released from the outside in: the popover was built on the navigation controller, and
        // that on the chooser. The application and the player are reset once the screens are let
        // go and before the base fixture tears down.
        popover.reset();
        chooserNavigation.reset();
        chooser.reset();
        root.reset();
        UI::Application::reset();
        ZelvoMediaPlayer::reset();
        ProgramsTestBase::TearDown();
    }

    // The chooser as the practice screen shows it: the root of a navigation controller in a popover.
    void open(std::shared_ptr<Playlist> selected, UI::InterfaceOrientation orientation = UI::InterfaceOrientation::Portrait)
    {
        // Some tests open the chooser twice, so each opening starts from a fresh application in
        // the wanted orientation.
        UI::Application::reset(orientation);
        root = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(root);
        chooser = std::make_shared<MusicController>();
        // The height acts as an upper bound and not as a fixed size: PopoverKeepsToItsRows expects
        // a short list to stay below 420 and a long one to stop there.
        chooser->setContentSizeForViewInPopover({ 320, 420 });
        // The chooser gets a plain pointer, which stays valid because the delegate is a member of
        // the fixture and the chooser is released in TearDown(). Delegate and selection are both
        // set before the popover presents the chooser.
        chooser->setMusicDelegate(&delegate);
        chooser->setSelectedPlaylist(std::move(selected));
        chooserNavigation = std::make_shared<UI::NavigationController>(chooser);
        popover = std::make_shared<UI::PopoverController>(chooserNavigation);
        popover->presentPopoverFromRect({ 600, 60, 40, 40 }, root->view().get(), UI::PopoverArrowDirectionUp, false);
        driver.wait(0.05);
    }

    // A built-in playlist of the user's store with tracks of the given files.
    static std::shared_ptr<Playlist> builtIn(std::string const& title, std::vector<std::string> const& files,
        std::optional<int64_t> identifier)
    {
        auto* store = ProgramsManager::manager().dbManager();
        auto playlist = std::dynamic_pointer_cast<Playlist>(store->insertObjectWithName(Playlist::EntityName));
        playlist->setTitle(title);
        playlist->setIsInternal(true);
        playlist->setIdentifier(identifier);
        // Positions count up from 0 in the order of the files. A repeated name is not merged: two
        // entries of shared.mp3 give two tracks, at 0 and 1, with the same file name.
        int64_t position = 0;
        for (auto const& file : files) {
            auto track = std::dynamic_pointer_cast<Track>(store->insertObjectWithName(Track::EntityName));
            track->setFileName(file);
            track->setPosition(position++);
            playlist->addTracksObject(track);
        }
        store->saveAll();
        return playlist;
    }

    // Every track file of the playlists, as if downloaded.
    void placeTracks(std::vector<std::shared_ptr<Playlist>> const& playlists)
    {
        for (auto const& playlist : playlists) {
            for (auto const& track : playlist->tracks()) {
                // A track may have no path, as one whose name leads out of the content folder
                // does; it is passed over.
                if (auto path = track->filePath()) {
                    Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(*path));
                    Foundation::FileSystem::writeFileAtomically(*path, std::string_view("music"));
                    // The file holds a word and no audio, so its length has to be declared. 600 is
                    // far beyond the waits in these tests, so a preview does not run out by
                    // itself.
                    media->setDuration(*path, 600);
                }
            }
        }
    }

    // Searches by the stored title and not by the label, so it finds rows under a German interface
    // too. Row 0 is None, hence the shift by one: index 0 of internalPlaylists() is row 1. An
    // unknown title records a failure and gives -1.
    int rowOf(std::string const& title) const
    {
        auto const& list = chooser->internalPlaylists();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->title() == title)
                return int(i) + 1;
        }
        ADD_FAILURE() << "no row " << title;
        return -1;
    }

    // Layout is brought up to date before the lookup. The cast gives null for a cell of another
    // class, and checkedRows() passes such rows over.
    SelectCell* cell(int section, int row) const
    {
        UI::Application::shared().window().layoutIfNeeded();
        return dynamic_cast<SelectCell*>(chooser->tableView().cellForRowAtIndexPath({ section, row }));
    }

    // Gathers the labels of ticked rows from all sections, top to bottom. Comparing the result
    // with a single label therefore shows both that this row is ticked and that no other is.
    std::vector<std::string> checkedRows() const
    {
        std::vector<std::string> checked;
        auto& table = chooser->tableView();
        for (int s = 0; s < table.numberOfSections(); ++s) {
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
                if (auto* c = cell(s, r); c && c->isChecked())
                    checked.push_back(c->textLabel().text());
            }
        }
        return checked;
    }

    static bool musicPlaying() { return ZelvoMediaPlayer::player().isMusicPlaying(); }
    void run(double seconds) { driver.wait(seconds); }

    RecordingMusicDelegate delegate;
    std::shared_ptr<UI::ViewController> root;
    std::shared_ptr<MusicController> chooser;
    std::shared_ptr<UI::NavigationController> chooserNavigation;
    std::shared_ptr<UI::PopoverController> popover;
};

TEST_F(MusicTest, TicksAndPreviewsBuiltInPlaylists)
{
    // Added before internalPlaylists() is read, so that the bonus playlist is in the list and
    // placeTracks() gives it a file too.
    ProgramsManager::manager().addUserTrackWithName("Sunrise Song", "sunrise_song.mp3", false);
    auto playlists = ProgramsManager::manager().internalPlaylists();
    placeTracks(playlists);
    open(nullptr);
    EXPECT_TRUE(services->wasCalled("updateBonusTracks"));
    ASSERT_EQ(chooser->tableView().numberOfSections(), 2);
    // One row more than there are playlists, for None at row 0.
    ASSERT_EQ(chooser->tableView().numberOfRowsInSection(0), int(playlists.size()) + 1);
    EXPECT_EQ(checkedRows(), std::vector<std::string> { Foundation::Strings::localized("NoneButtonTitle") });

    // Only the like-bonus row carries the badge, however the cells are reused.
    for (int row = 0; row <= int(playlists.size()); ++row) {
        auto* c = cell(0, row);
        ASSERT_TRUE(c);
        bool bonus = c->textLabel().text() == "Sunrise Song";
        EXPECT_EQ(c->extraBadge() != nullptr, bonus) << c->textLabel().text();
        if (bonus) {
            EXPECT_EQ(c->extraBadge()->frame().origin, (UI::Point { 240, 10 }));
        }
    }

    // A playlist whose files are present is ticked and previewed at once; None stops it.
    int morning = rowOf("Morning Light");
    chooser->tableView().userSelectRow({ 0, morning });
    EXPECT_EQ(checkedRows(), std::vector<std::string> { "Morning Light" });
    // Gives the preview time to start before the player is asked.
    run(0.6);
    EXPECT_TRUE(musicPlaying());
    chooser->tableView().userSelectRow({ 0, 0 });
    EXPECT_FALSE(musicPlaying());
    EXPECT_FALSE(chooser->selectedPlaylist());

    // The like-bonus playlist has no identifier: it is ticked by its title.
    chooser->tableView().userSelectRow({ 0, rowOf("Sunrise Song") });
    EXPECT_EQ(checkedRows(), std::vector<std::string> { "Sunrise Song" });

    // Closing the popover stops the preview and reports the choice once.
    run(0.6);
    EXPECT_TRUE(musicPlaying());
    ASSERT_TRUE(driver.dismissPopover());
    EXPECT_FALSE(musicPlaying());
    // Three rows were chosen on the way, yet there is one report: the choice is handed over on
    // closing and not at each tap.
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0]->title(), "Sunrise Song");
}

// The built-in playlists are named in the interface language; the store keeps their English titles,
// by which the bonus row is still known, and the user's own playlists keep the names they were given.
TEST_F(MusicTest, BuiltInPlaylistsAreNamedInTheInterfaceLanguage)
{
    ProgramsManager::manager().addUserTrackWithName("Sunrise Song", "sunrise_song.mp3", false);
    // The user's playlist carries the title of a built-in one on purpose. If names were translated
    // by title alone, this row would turn German as well.
    ProgramsManager::manager().addPlaylistWithName("Morning Light", Media::MediaItemCollection {});
    Foundation::Strings::setPreferredLanguages({ "de", "en" });
    // The destructor runs however the test is left, even when an ASSERT returns early, so the
    // German setting does not reach later tests.
    struct English {
        ~English() { Foundation::Strings::setPreferredLanguages({}); }
    } back;
    placeTracks(ProgramsManager::manager().internalPlaylists());
    open(nullptr);
    std::vector<std::string> shown;
    std::string badged;
    // Starts at 1 because row 0 is None and not a playlist.
    for (int row = 1; row < chooser->tableView().numberOfRowsInSection(0); ++row) {
        auto* c = cell(0, row);
        ASSERT_TRUE(c);
        shown.push_back(c->textLabel().text());
        if (c->extraBadge())
            badged = c->textLabel().text();
    }
    // Compared in order, with the added bonus playlist after the four others.
    EXPECT_EQ(shown, (std::vector<std::string> { "Morgenlicht", "Flusslauf", "Nächtliche Ruhe", "Sonnenaufgang", "Lied zum Sonnenaufgang" }));
    EXPECT_EQ(badged, "Lied zum Sonnenaufgang");
    EXPECT_EQ(cell(1, 0)->textLabel().text(), "Morning Light");
    EXPECT_EQ(chooser->internalPlaylists().front()->title(), "Morning Light");

    // The row is found by its English title while the tick is read from the translated label, so
    // both names have to lead to the same playlist.
    chooser->tableView().userSelectRow({ 0, rowOf("Sunrise Song") });
    EXPECT_EQ(checkedRows(), std::vector<std::string> { "Lied zum Sonnenaufgang" });
}

TEST_F(MusicTest, PopoverKeepsToItsRows)
{
    placeTracks(ProgramsManager::manager().internalPlaylists());
    open(nullptr);
    auto& table = chooser->tableView();
    // The popover's content size covers the navigation bar as well as the chooser, so the
    // chooser's 420 becomes 420 + bar for the whole.
    double bar = UI::NavigationBar::Height;
    // No empty band below a short list.
    EXPECT_LT(popover->popoverContentSize().height, 420 + bar);
    // Section 1 is the last one, so its lower edge is the height of everything in the table. The
    // table must be that tall to within one point.
    EXPECT_NEAR(table.bounds().height(), table.rectForSection(1).maxY(), 1.0);

    // Grown by the user's playlists up to the size the chooser was given; the rest scrolls.
    for (int i = 0; i < 8; ++i)
        ProgramsManager::manager().addPlaylistWithName("Mine " + std::to_string(i), Media::MediaItemCollection {});
    // The eight playlists went straight to the manager, so the chooser has to read its lists again
    // before the popover is measured.
    chooser->updateTrackList();
    EXPECT_EQ(popover->popoverContentSize().height, 420 + bar);
    EXPECT_GT(table.rectForSection(1).maxY(), table.bounds().height());
}

// The selected playlist need not be the object behind a row. The tick here goes by identifier,
// while the report must hand back the very record that was passed in.
TEST_F(MusicTest, TickFollowsTheIdentifier)
{
    auto catalogue = ProgramsManager::manager().internalPlaylists();
    placeTracks(catalogue);
    // The program's copy of a built-in playlist is another record with the same identifier.
    auto copy = ProgramsManager::manager().duplicateOfInternalPlaylist(catalogue.front());
    open(copy);
    EXPECT_EQ(checkedRows(), std::vector<std::string> { catalogue.front()->title().value_or("") });
    ASSERT_TRUE(driver.dismissPopover());
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0], copy) << "leaving without a tap reports the choice unchanged";

    // A playlist that is no row of the list (hidden by a later one of its title) ticks nothing and is
    // reported as it was.
    delegate.reports.clear();
    auto foreign = builtIn("Elsewhere", { "elsewhere.mp3" }, 70);
    // With the same title, this later playlist takes the row. The selected one has identifier 70
    // and the row has 71, so nothing is ticked although the titles match.
    builtIn("Elsewhere", { "elsewhere.mp3" }, 71);
    open(foreign);
    EXPECT_TRUE(checkedRows().empty());
    ASSERT_TRUE(driver.dismissPopover());
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0], foreign);
}

TEST_F(MusicTest, DrawnInBothOrientations)
{
    placeTracks(ProgramsManager::manager().internalPlaylists());
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        open(nullptr, orientation);
        // Row 1 is chosen so that the tick is drawn on a playlist and not on None.
        chooser->tableView().userSelectRow({ 0, 1 });
        saveScreenshot(UI::isPortrait(orientation) ? "music_chooser_portrait.png" : "music_chooser_landscape.png");
    }
}

// Fetching tracks: the download engine runs on the real clock against a loopback content server.
class MusicDownloadTest : public MusicTest {
protected:
    void SetUp() override
    {
        MusicTest::SetUp();
        // A fresh main run loop, on which the tests wait with runUntil() for a fetch to finish.
        Foundation::RunLoop::resetMain();
        // Set ahead of the content setup below, so that whatever reads the address there already
        // gets the loopback server.
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/zelvo")));
        ContentEnvironment::reset();
        // Forced, so that the outcome does not hang on the network of the machine running the
        // tests.
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        DownloadManager::update();
        installContentSource();
        // Its file is put in place below, so opening with this choice needs no fetch, and a fetch
        // that fails or is cancelled has a choice to fall back on.
        previous = builtIn("Previous", { "previous.mp3" }, 50);
        placeTracks({ previous });
    }
    void TearDown() override
    {
        // The screens go first, while the address still leads to the loopback server. The override
        // is then removed so that it does not reach later tests.
        MusicTest::TearDown();
        Foundation::Settings::removeOverride("ContentServerBaseURL");
    }

    // The last of the visible alerts, or null when there is none, so it also serves to check that
    // no alert came up.
    UI::AlertView* alert() const
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }
    // A view that is still in place but faded to half or less counts as gone, as does a hidden
    // one.
    bool overlayShown() const { return chooser->loadingView()->alpha() > 0.5 && !chooser->loadingView()->isHidden(); }

    // As a member it exists before SetUp() asks it for a URL and lasts until after TearDown().
    TestSupport::TestServer server;
    std::shared_ptr<Playlist> previous;
};

TEST_F(MusicDownloadTest, TracksSharingAFileMakeOneItemAndTheChoiceWaitsForThem)
{
    server.serveFile("/zelvo/music/shared.mp3", TestSupport::contentFile("shared.mp3", std::string(4000, 'm')));
    auto shared = builtIn("Shared", { "shared.mp3", "shared.mp3" }, 60);
    auto items = MusicController::downloadingItemsForPlaylist(shared);
    // Items are made per file and not per track, so the two tracks give one item here and one
    // request to the server further down.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->serverPath(), server.url("/zelvo/music/shared.mp3"));
    open(previous);
    chooser->tableView().userSelectRow({ 0, rowOf("Shared") });
    // Choosing goes in two stages: downloadingPlaylist() takes the tapped playlist at once, while
    // selectedPlaylist() keeps the old one until the files have arrived.
    EXPECT_EQ(chooser->downloadingPlaylist(), shared);
    EXPECT_EQ(chooser->selectedPlaylist(), previous) << "checked only once its files are there";
    // Returns as soon as the choice changes; the 20 seconds are only the limit for a fetch that
    // does not finish.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return chooser->selectedPlaylist() == shared; }, 20));
    EXPECT_FALSE(chooser->downloadingPlaylist());
    EXPECT_EQ(server.requests("/zelvo/music/shared.mp3").size(), 1u);
    EXPECT_EQ(checkedRows(), std::vector<std::string> { "Shared" });
    EXPECT_EQ(ZelvoMediaPlayer::player().playlist(), shared) << "previewed once fetched";
}

// Three ways for a fetch to end without a result, run in turn on one chooser. Each must leave the
// previous playlist selected, and after the first two the chooser must be ready for another tap.
TEST_F(MusicDownloadTest, FailureCancelAndClosingKeepThePreviousChoice)
{
    server.respond("/zelvo/music/broken.mp3", 404, "gone");
    // The reply comes 0.6 seconds late, which leaves a window to cancel or close while the fetch
    // is under way.
    server.serveFile("/zelvo/music/slow.mp3", TestSupport::contentFile("slow.mp3", std::string(4000, 's')), { TestSupport::Reply::delayed(0.6) });
    auto broken = builtIn("Broken", { "broken.mp3" }, 61);
    auto slow = builtIn("Slow", { "slow.mp3" }, 62);

    // A failed fetch says so (the server answered, so the connection is not to blame); its alert takes
    // the overlay away.
    open(previous);
    chooser->tableView().userSelectRow({ 0, rowOf("Broken") });
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20));
    EXPECT_EQ(alert()->title(), englishText("ContentServerErrorAlertTitle"));
    EXPECT_EQ(alert()->tag(), MusicController::ErrorAlertTag);
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    // Leaves time for the overlay to fade, since it stays up behind the alert until that is
    // answered.
    run(0.3);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(chooser->selectedPlaylist(), previous);
    EXPECT_FALSE(chooser->downloadingPlaylist());

    // Cancel on the overlay.
    chooser->tableView().userSelectRow({ 0, rowOf("Slow") });
    EXPECT_TRUE(overlayShown());
    chooser->didTouchCancelButtonInLoadingView(*chooser->loadingView());
    run(0.3);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(chooser->selectedPlaylist(), previous);
    EXPECT_FALSE(chooser->downloadingPlaylist());

    // Closing the chooser mid-download reports the old choice, and nothing starts later.
    chooser->tableView().userSelectRow({ 0, rowOf("Slow") });
    // The same playlist was cancelled a moment ago, so this also shows that a cancelled fetch can
    // be started again.
    EXPECT_EQ(chooser->downloadingPlaylist(), slow);
    ASSERT_TRUE(driver.dismissPopover());
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0], previous);
    // Twice the server's delay. A late reply would have come by now and shown itself as a preview,
    // a changed choice, a second report or an alert.
    run(1.2);
    EXPECT_FALSE(musicPlaying());
    EXPECT_EQ(chooser->selectedPlaylist(), previous);
    EXPECT_EQ(delegate.reports.size(), 1u);
    EXPECT_FALSE(alert());
}

TEST_F(MusicDownloadTest, TrackFileOutsideTheContentFolderIsNeverFetched)
{
    // The name climbs out of the folder, so the track yields no path, and a track without a path
    // yields no download item.
    auto unsafe = builtIn("Unsafe", { "../x.mp3" }, 63);
    EXPECT_FALSE(unsafe->tracks().front()->filePath());
    EXPECT_TRUE(MusicController::downloadingItemsForPlaylist(unsafe).empty());
    open(previous);
    chooser->tableView().userSelectRow({ 0, rowOf("Unsafe") });
    run(0.6);
    EXPECT_FALSE(chooser->downloadingPlaylist());
    EXPECT_FALSE(musicPlaying());
    // Looked at from both ends: the server saw no request for any path, and no file turned up in
    // the caches folder.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(Foundation::FileSystem::exists(home.path() + "/Library/Caches/x.mp3"));
}

// Pushing the editor covers the chooser without closing the popover, and the two must be told
// apart: only closing may stop the preview and report the choice.
TEST_F(MusicTest, OwnPlaylistsEditorPushedInsideLeavesTheChoiceOpen)
{
    placeTracks(ProgramsManager::manager().internalPlaylists());
    open(nullptr);
    ASSERT_EQ(chooser->tableView().numberOfSections(), 2);
    EXPECT_EQ(chooser->tableView().rectForHeaderInSection(1).height(), MusicTableHeaderView::Height);
    EXPECT_FALSE(chooser->editView().editButton().isEnabled()) << "nothing to edit yet";
    // Without playlists of the user's own, the second section still has one row, a placeholder
    // that leads to the editor.
    EXPECT_EQ(cell(1, 0)->textLabel().text(), Foundation::Strings::localized("MusicControllerCellDefaultText"));

    // A preview plays; the placeholder row pushes the editor, which neither stops it nor reports.
    chooser->tableView().userSelectRow({ 0, 1 });
    run(0.6);
    ASSERT_TRUE(musicPlaying());
    chooser->tableView().userSelectRow({ 1, 0 });
    run(0.5);
    ASSERT_TRUE(dynamic_cast<PlaylistController*>(chooserNavigation->topViewController()));
    EXPECT_TRUE(musicPlaying());
    EXPECT_TRUE(delegate.reports.empty());
    EXPECT_TRUE(popover->isPopoverVisible());

    // Back in the chooser, still open; closing the popover with the editor on top reports once.
    chooserNavigation->popViewControllerAnimated(false);
    EXPECT_TRUE(delegate.reports.empty());
    // The add button is the second way to the editor, next to the placeholder row.
    chooser->editView().addButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    run(0.5);
    ASSERT_TRUE(dynamic_cast<PlaylistController*>(chooserNavigation->topViewController()));
    ASSERT_TRUE(driver.dismissPopover());
    EXPECT_FALSE(musicPlaying());
    ASSERT_EQ(delegate.reports.size(), 1u);
    // The choice is still row 1 from the start of the test, which is index 0 because None takes
    // row 0.
    EXPECT_EQ(delegate.reports[0], chooser->internalPlaylists()[0]);
}

TEST_F(MusicTest, DeletingTheChosenOwnPlaylistStopsItsMusic)
{
    placeTracks(ProgramsManager::manager().internalPlaylists());
    auto folder = home.path() + "/Music";
    Foundation::FileSystem::createDirectories(folder);
    Foundation::FileSystem::writeFileAtomically(folder + "/Tala - Dawn.mp3", std::string_view("x"));
    media->setDuration(folder + "/Tala - Dawn.mp3", 600);
    // The song and its length are in place before the library is pointed at the folder, since both
    // playlists are built from the items read next.
    Media::MusicLibrary::defaultLibrary().setRootPath(folder);
    auto songs = Media::MediaItemCollection(Media::MusicLibrary::defaultLibrary().items());
    auto mine = ProgramsManager::manager().addPlaylistWithName("Mine", songs);
    ProgramsManager::manager().addPlaylistWithName("Other", songs);
    open(nullptr);
    ASSERT_EQ(chooser->userPlaylists().size(), 2u);
    EXPECT_TRUE(chooser->editView().editButton().isEnabled());
    chooser->tableView().userSelectRow({ 1, 0 });
    EXPECT_EQ(chooser->selectedPlaylist(), mine);
    run(1.1);
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(checkedRows(), std::vector<std::string> { "Mine" });

    chooser->editView().editButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    ASSERT_TRUE(chooser->tableView().isEditing());
    chooser->tableView().userSelectRow({ 0, 2 });
    EXPECT_EQ(chooser->selectedPlaylist(), mine) << "built-in rows do nothing while editing";
    // Calls the table's delete handler directly. Mine was added first and so sits at row 0 of the
    // second section.
    chooser->commitEditingStyle(chooser->tableView(), UI::TableViewCellEditingStyle::Delete, { 1, 0 });
    EXPECT_FALSE(musicPlaying());
    // Deleting the chosen playlist leaves no choice at all; the selection does not move to a
    // neighbour.
    EXPECT_FALSE(chooser->selectedPlaylist());
    ASSERT_EQ(chooser->userPlaylists().size(), 1u);
    EXPECT_FALSE(ProgramsManager::manager().itemCollectionWithPlaylistID(mine->identifier().value_or(0)));
    EXPECT_TRUE(chooser->tableView().isEditing());
    // The remaining playlist has moved up, so the same index path now deletes Other.
    chooser->commitEditingStyle(chooser->tableView(), UI::TableViewCellEditingStyle::Delete, { 1, 0 });
    EXPECT_FALSE(chooser->tableView().isEditing()) << "editing ends with the last playlist";
    EXPECT_FALSE(chooser->editView().editButton().isEnabled());
}

}
