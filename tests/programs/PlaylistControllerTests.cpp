// The playlist editor on a real store and music folder: the Done alerts, songs added from the song
// picker (twice over too), moved and deleted, the new playlist stored in its order, an existing one
// changed under its identifier, Back discarding; the song picker; a playlist made in the chooser
// playing in a practice; drawings in both orientations.
#include "ProgramsFixture.h"

#include <Options.h>
#include <Playlist.h>
#include <PracticeServices.h>
#include <ProgramController.h>
#include <ZelvoMediaPlayer.h>
#include <media/MediaPickerController.h>
#include <media/MusicPlayer.h>
#include <programs/MusicController.h>
#include <programs/PlaylistController.h>
#include <screens/TapSoundPlayer.h>
#include <support/LabelFit.h>
#include <ui/AlertView.h>
#include <ui/BarButtonItem.h>
#include <ui/PopoverController.h>
#include <ui/TextField.h>
#include <support/EnglishText.h>

using namespace ProgramsTest;

namespace {

// Stands in for the tap sound and counts how often it is asked for. The count runs on through a
// test, so a test compares two readings of it.
struct CountingTaps : TapSoundPlayer {
    void playTap() override { ++taps; }
    int taps { 0 };
};

// SetUp puts four songs of 180 seconds into the music folder, and the helpers name a song by its
// place in songs, 0 to 3. The helpers pick, typeName, listed and done work on editor, so open() or
// an assignment to editor has to come first.
class PlaylistTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        // The base goes first because home and media, used below, belong to it.
        ProgramsTestBase::SetUp();
        taps = std::make_shared<CountingTaps>();
        TapSoundPlayer::install(taps);
        std::string folder = home.path() + "/Music";
        // The tests count on this order: place 0 is "Ana - One" and place 3 is "Dee - Four", both
        // in the library and in the song picker's rows.
        for (auto const* name : { "Ana - One.mp3", "Ben - Two.mp3", "Cy - Three.mp3", "Dee - Four.mp3" }) {
            Foundation::FileSystem::createDirectories(folder);
            Foundation::FileSystem::writeFileAtomically(folder + "/" + name, std::string_view("song"));
            // The file holds the word "song" and no sound, so its length is given to media under
            // the file's path.
            media->setDuration(folder + "/" + name, 180);
        }
        // The files are in place before the library is pointed at the folder, so items() can list
        // all four.
        Media::MusicLibrary::defaultLibrary().setRootPath(folder);
        songs = Media::MusicLibrary::defaultLibrary().items();
        // ids() indexes songs without a check. A failed ASSERT in SetUp keeps the test body from
        // running with a shorter list.
        ASSERT_EQ(songs.size(), 4u);
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: the editor goes while the application and the player
        // are still there, and the base fixture goes last.
        editor.reset();
        TapSoundPlayer::install(nullptr);
        UI::Application::reset();
        ZelvoMediaPlayer::reset();
        ProgramsTestBase::TearDown();
    }

    // Without a playlist the editor starts a new one. The application is reset first, so a test
    // may open the editor several times, and a plain controller lies beneath it so that Done and
    // Back have somewhere to return to.
    void open(std::shared_ptr<Playlist> playlist = nullptr, UI::InterfaceOrientation orientation = UI::InterfaceOrientation::Portrait)
    {
        UI::Application::reset(orientation);
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        editor = std::make_shared<PlaylistController>();
        // The playlist is handed over before the push, so the editor knows it by the time it comes
        // on screen.
        editor->setPlaylist(std::move(playlist));
        navigation->pushViewController(editor, false);
        driver.wait(1);
    }

    // Opens the song picker with the header's add button, ticks the songs and answers Done.
    void pick(std::vector<size_t> const& indexes)
    {
        editor->editView().addButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
        driver.wait(1);
        // The picker is pushed onto the same navigation stack as the editor. The cast gives null
        // for any other controller on top, and the ASSERT then leaves this helper but not the test
        // that called it.
        auto* picker = dynamic_cast<Media::MediaPickerController*>(navigation->topViewController());
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->allowsPickingMultipleItems());
        // The same index serves as the picker's row and as the place in songs, which holds as long
        // as the picker lists the library in its own order.
        for (auto index : indexes)
            picker->tableView().userSelectRow({ 0, int(index) });
        ASSERT_TRUE(driver.tapText("Done"));
        driver.wait(1);
        // The picker has to be gone here, or the touches that follow in the test would meet the
        // wrong screen.
        EXPECT_EQ(navigation->topViewController(), editor.get());
    }

    // Identifiers are compared instead of whole items. Order and repeats are kept, so a song
    // listed twice gives two entries.
    std::vector<uint64_t> listed() const
    {
        std::vector<uint64_t> ids;
        for (auto const& item : editor->mediaItems())
            ids.push_back(item.persistentID);
        return ids;
    }
    // Lets an expectation be written as places: { 1, 2, 3, 0 } stands for Two, Three, Four, One.
    // An index must be below songs.size().
    std::vector<uint64_t> ids(std::vector<size_t> const& indexes) const
    {
        std::vector<uint64_t> out;
        for (auto index : indexes)
            out.push_back(songs[index].persistentID);
        return out;
    }
    // Asks the manager that is current at the time of the call, so after ProgramsManager::update()
    // it shows what was read back. A playlist without songs in the map and one with an empty
    // collection both give an empty list.
    static std::vector<uint64_t> stored(std::shared_ptr<Playlist> const& playlist)
    {
        auto collection = ProgramsManager::manager().itemCollectionWithPlaylistID(playlist->identifier().value_or(0));
        return collection ? collection->persistentIDs() : std::vector<uint64_t> {};
    }

    // The newest alert, or null when none is shown. The pointer is borrowed from the application,
    // so it is fetched again after an alert has been answered.
    UI::AlertView* alert() const
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }
    // Replaces the name as a user would, one deletion at a time from the end. A refused deletion
    // ends the loop through its ASSERT.
    void typeName(std::string const& name)
    {
        auto& field = editor->editView().programNameTextField();
        ASSERT_TRUE(driver.tap(&field));
        while (!field.text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        driver.type(name);
        driver.pressReturn();
    }
    // Presses the editor's own button and does not look for the text "Done", so it works as well
    // when the editor sits in a popover's navigation.
    void done() { editor->rightNavigationButton()->sendActionsForControlEvents(UI::Control::TouchUpInside); }

    std::shared_ptr<CountingTaps> taps;
    std::vector<Media::MediaItem> songs;
    std::shared_ptr<PlaylistController> editor;
};

TEST_F(PlaylistTest, NewPlaylistIsStoredInTheListsOrder)
{
    open();
    // The one row is the placeholder. The row count therefore cannot tell an empty playlist from
    // one with a single song, but listed() can.
    EXPECT_EQ(editor->tableView().numberOfRowsInSection(0), 1);
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("TapToAddTrack")));
    EXPECT_FALSE(editor->editView().editButton().isEnabled());

    // Done asks for the name first, then for songs; nothing is stored.
    done();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), englishText("PlaylistNameInputMissedAlert"));
    // Songs are missing too, yet there is a single alert: the check of the name comes first and
    // ends the attempt.
    EXPECT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
    ASSERT_TRUE(driver.answerAlertIndex(0));
    // Three spaces are enough to pass the check of the name, so the next Done gets as far as the
    // songs.
    typeName("   ");
    done();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), englishText("PlaylistTracksInputMissedAlert"));
    ASSERT_TRUE(driver.answerAlertIndex(0));
    EXPECT_TRUE(ProgramsManager::manager().userPlaylists()->empty());

    // Songs come in the order they were ticked; Cancel adds nothing.
    int tapsBefore = taps->taps;
    pick({ 0, 1, 2, 3 });
    // pick() touches the add button, four rows and Done, and the count rises by one.
    EXPECT_EQ(taps->taps, tapsBefore + 1) << "the add button sounds, the picker's taps do not";
    EXPECT_EQ(listed(), ids({ 0, 1, 2, 3 }));
    EXPECT_TRUE(editor->editView().editButton().isEnabled());
    // This is the second way into the picker, besides the add button used by pick().
    ASSERT_TRUE(driver.tapText("Ana - One")) << "a song row opens the picker";
    driver.wait(1);
    ASSERT_TRUE(dynamic_cast<Media::MediaPickerController*>(navigation->topViewController()));
    ASSERT_TRUE(driver.tapText("Cancel"));
    driver.wait(1);
    EXPECT_EQ(listed(), ids({ 0, 1, 2, 3 }));

    // Moving the first of four songs to the last place; a song picked again is listed twice.
    editor->editView().editButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    ASSERT_TRUE(editor->tableView().isEditing());
    // By the first row's grip, dragged onto the last row.
    ASSERT_TRUE(driver.moveRow(driver.findByText("Ana - One"), driver.findByText("Dee - Four")));
    // The first song goes to the end and the other three move up one place: 0, 1, 2, 3 becomes 1,
    // 2, 3, 0.
    EXPECT_EQ(listed(), ids({ 1, 2, 3, 0 }));
    // The same button ends the editing it began, before the next songs are picked.
    editor->editView().editButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    pick({ 1 });
    // Picked songs are added at the end and are not checked against the list, so song 1 now stands
    // at rows 0 and 4. An identifier does not name one row.
    EXPECT_EQ(listed(), ids({ 1, 2, 3, 0, 1 }));

    done();
    driver.wait(1);
    // No alert means that both checks, of the name and of the songs, were passed.
    EXPECT_FALSE(alert());
    EXPECT_NE(navigation->topViewController(), editor.get()) << "Done goes back";

    // Stored in the user's program store and the playlist map, as a fresh manager reads them.
    ProgramsManager::update();
    auto mine = ProgramsManager::manager().userPlaylists();
    ASSERT_TRUE(mine && mine->size() == 1u);
    EXPECT_EQ(mine->front()->title(), "   ") << "white space alone is a name, stored as typed";
    // value_or(true) makes an unset flag fail here just as a set one would.
    EXPECT_FALSE(mine->front()->isInternal().value_or(true));
    // All five entries come back, the repeated song included.
    EXPECT_EQ(stored(mine->front()), ids({ 1, 2, 3, 0, 1 }));
}

// One playlist goes through three openings: changes given up with Back, changes kept with Done,
// and its songs missing from the map.
TEST_F(PlaylistTest, ChangingAPlaylistKeepsItsIdentifier)
{
    auto calm = ProgramsManager::manager().addPlaylistWithName("Calm", Media::MediaItemCollection({ songs[0], songs[1] }));
    // Kept apart from calm, which is replaced further down by the object read back from the store.
    auto identifier = calm->identifier();
    open(calm);
    EXPECT_EQ(editor->editView().value(), "Calm");
    EXPECT_EQ(listed(), ids({ 0, 1 }));

    // Deleting the last song ends editing and brings the placeholder back.
    editor->editView().editButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    // A deletion takes two steps, the control at the row's edge and then the confirmation.
    editor->tableView().userTapEditingControl({ 0, 0 });
    editor->tableView().userConfirmDelete({ 0, 0 });
    EXPECT_EQ(listed(), ids({ 1 }));
    EXPECT_TRUE(editor->tableView().isEditing());
    // Song 1 has moved up to row 0, so the second deletion names the same row as the first.
    editor->tableView().userTapEditingControl({ 0, 0 });
    editor->tableView().userConfirmDelete({ 0, 0 });
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(editor->tableView().isEditing());
    EXPECT_FALSE(editor->editView().editButton().isEnabled());
    // The row that is left is the placeholder again, not a song.
    EXPECT_EQ(editor->tableView().numberOfRowsInSection(0), 1);

    // Back discards every change, the name included.
    typeName("Never");
    // At this point the editor holds the name "Never" and no songs, and neither may reach the
    // store.
    editor->backNavigationButtonTapped();
    driver.wait(1);
    ProgramsManager::update();
    // Taken from the manager after update(), so that the title comes from the store and not from
    // the object the editor was given.
    calm = ProgramsManager::manager().userPlaylists()->front();
    EXPECT_EQ(calm->title(), "Calm");
    EXPECT_EQ(stored(calm), ids({ 0, 1 }));

    open(calm);
    typeName("Calmer");
    pick({ 3 });
    // The newly picked song follows the two that were stored.
    EXPECT_EQ(listed(), ids({ 0, 1, 3 }));
    done();
    driver.wait(1);
    ProgramsManager::update();
    auto mine = ProgramsManager::manager().userPlaylists();
    // Still one playlist: Done has changed the stored one and not added a second beside it.
    ASSERT_TRUE(mine && mine->size() == 1u);
    EXPECT_EQ(mine->front()->identifier(), identifier);
    EXPECT_EQ(mine->front()->title(), "Calmer");
    EXPECT_EQ(stored(mine->front()), ids({ 0, 1, 3 }));

    // A playlist whose songs were never stored opens empty.
    ProgramsManager::manager().playlistMap().erase(identifier.value_or(0));
    // The playlist itself is still there with its title. What was erased is its entry in the map
    // that holds the songs.
    open(mine->front());
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("TapToAddTrack")));
}

// SetUp has already had the library list four songs, so a fifth can show up only if the folder is
// read again after that.
TEST_F(PlaylistTest, SongPickerReadsTheMusicFolderAgain)
{
    open();
    std::string added = home.path() + "/Music/Eve - Five.mp3";
    Foundation::FileSystem::writeFileAtomically(added, std::string_view("song"));
    media->setDuration(added, 180);
    editor->editView().addButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    driver.wait(1);
    EXPECT_TRUE(driver.findByText("Five")) << "a song put into the folder while the application runs";
}

TEST_F(PlaylistTest, EmptyMusicFolderIsNamedInTheSongPicker)
{
    std::string empty = home.path() + "/Empty music";
    Foundation::FileSystem::createDirectories(empty);
    // Takes the place of the folder from SetUp, before the editor and its picker are opened.
    Media::MusicLibrary::defaultLibrary().setRootPath(empty);
    open();
    editor->editView().addButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    driver.wait(1);
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("No songs", "MediaPlayer")));
    // The label is looked up by the folder's full path, which is what the user needs to find the
    // folder.
    auto* folder = dynamic_cast<UI::Label*>(driver.findByText(empty));
    ASSERT_TRUE(folder) << "the user is told where to put songs";
    // The path can be long, so the label must also have room to show it uncut.
    EXPECT_TRUE(TestSupport::showsWholeText(*folder));
}

// The pictures are written for a person to look at. Nothing here compares what they contain.
TEST_F(PlaylistTest, DrawnInBothOrientations)
{
    auto calm = ProgramsManager::manager().addPlaylistWithName("Calm", Media::MediaItemCollection({ songs[0], songs[2] }));
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        bool portrait = UI::isPortrait(orientation);
        // Where the editor lives: pushed over the music chooser inside its popover.
        UI::Application::reset(orientation);
        auto root = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(root);
        auto chooser = std::make_shared<MusicController>();
        chooser->setContentSizeForViewInPopover({ 320, 420 });
        auto inPopover = std::make_shared<UI::NavigationController>(chooser);
        auto popover = std::make_shared<UI::PopoverController>(inPopover);
        // The popover points at a 40 by 40 square near the top, farther right in landscape, where
        // the screen is wider.
        popover->presentPopoverFromRect({ portrait ? 600.0 : 850.0, 60, 40, 40 }, root->view().get(), UI::PopoverArrowDirectionUp, false);
        driver.wait(1);
        // Kept in the fixture's member, so TearDown lets go of it before the application is reset.
        editor = std::make_shared<PlaylistController>();
        editor->setPlaylist(calm);
        inPopover->pushViewController(editor, false);
        driver.wait(1);
        saveScreenshot(portrait ? "playlist_editor_portrait.png" : "playlist_editor_landscape.png");
        editor->showMediaPickerController();
        driver.wait(1);
        // Ticks the second song, so that the picture shows a ticked row beside unticked ones.
        editor->mediaPicker()->tableView().userSelectRow({ 0, 1 });
        saveScreenshot(portrait ? "song_picker_portrait.png" : "song_picker_landscape.png");
        popover->dismissPopoverAnimated(false);
    }
}

// The practice's music chooser, telling the practice screen its choice as the application's wiring does.
class ChooserWithOwnPlaylists : public PracticeServices {
public:
    // The chooser is its own delegate: it hears of its own selection and passes it on to the
    // practice screen.
    class Chooser final : public MusicController, private MusicControllerDelegate {
    public:
        // The practice is held weakly, so a chooser kept in lastChooser does not keep the practice
        // alive.
        explicit Chooser(ProgramController& practice)
            : m_practice(practice.weak_from_this())
        {
            setMusicDelegate(this);
        }

    private:
        void musicControllerDidSelectPlaylist(MusicController&, std::shared_ptr<Playlist> const& playlist) override
        {
            // The weak pointer is to the base class, hence the cast back. Once the practice is
            // gone, lock() gives null and the choice is dropped.
            if (auto screen = std::dynamic_pointer_cast<ProgramController>(m_practice.lock()))
                screen->musicControllerDidSelectPlaylist(playlist);
        }
        std::weak_ptr<UI::ViewController> m_practice;
    };

    // The practice gets its chooser from here. The program's present playlist is selected in it
    // beforehand, or none when there is no program.
    std::shared_ptr<UI::ViewController> musicController(std::shared_ptr<Program> const& program, ProgramController& practice) override
    {
        auto chooser = std::make_shared<Chooser>(practice);
        chooser->setSelectedPlaylist(program ? program->playlist() : nullptr);
        lastChooser = chooser;
        return chooser;
    }
    // Lets the test reach the chooser that the practice asked for, and keeps it alive after the
    // popover has closed.
    std::shared_ptr<MusicController> lastChooser;
};

TEST_F(PlaylistTest, PlaylistMadeInTheChooserPlaysInAPractice)
{
    auto practiceServices = std::make_shared<ChooserWithOwnPlaylists>();
    PracticeServices::install(practiceServices);
    auto& options = OptionsManager::manager();
    options.setAsanaNameLanguage(2);
    options.setTimerPeriod(0);
    options.setTeacherVoice(false);
    options.profile()->setRelaxPoseEnabled(false);
    options.saveProfile();
    auto program = addOwnProgram("Evening flow", { 60 });
    ASSERT_TRUE(program);
    auto& downloads = DownloadManager::manager();
    for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program)) {
        // Each piece of the poses' content gets a one-letter file where the practice looks for it,
        // and a length of 2 seconds from media. The folder is made first because the file cannot
        // be written without it.
        for (auto const& item : downloads.contentForPose(pose, program)) {
            Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(item->localPath()));
            Foundation::FileSystem::writeFileAtomically(item->localPath(), std::string_view("x"));
            media->setDuration(item->localPath(), 2);
        }
    }

    UI::Application::reset(UI::InterfaceOrientation::Portrait);
    navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
    UI::Application::shared().setRootViewController(navigation);
    auto practice = ProgramController::create();
    practice->setProgram(program);
    practice->setDataProgram(program);
    practice->reset();
    navigation->pushViewController(practice, false);
    driver.wait(1);

    // The chooser's placeholder row opens the editor inside the popover.
    practice->musicButtonTapped();
    driver.wait(1);
    auto chooser = practiceServices->lastChooser;
    ASSERT_TRUE(chooser);
    // Row 0 of section 1 is the placeholder as long as there is no playlist of the user's. Further
    // down the same row is the new playlist.
    chooser->tableView().userSelectRow({ 1, 0 });
    driver.wait(1);
    auto* made = dynamic_cast<PlaylistController*>(chooser->navigationController()->topViewController());
    ASSERT_TRUE(made);
    // Shares ownership of the pushed editor, so done() can use it and it outlives its removal from
    // the stack.
    editor = std::static_pointer_cast<PlaylistController>(made->shared_from_this());
    // The popover has a navigation stack of its own. pick() looks at the fixture's navigation, so
    // the picking is spelled out here.
    auto* chooserNavigation = chooser->navigationController();
    editor->editView().setValue("Evening");
    editor->editView().addButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    driver.wait(1);
    auto* picker = dynamic_cast<Media::MediaPickerController*>(chooserNavigation->topViewController());
    ASSERT_TRUE(picker);
    // Ticked as 2 and then 0, against the library's order, so the queue checked at the end shows
    // that the order of ticking is what counts.
    picker->tableView().userSelectRow({ 0, 2 });
    picker->tableView().userSelectRow({ 0, 0 });
    picker->done();
    driver.wait(1);
    done();
    driver.wait(1);
    ASSERT_EQ(chooserNavigation->topViewController(), chooser.get());
    ASSERT_EQ(chooser->userPlaylists().size(), 1u);

    // Chosen and previewed, then stored on the program when the popover closes.
    chooser->tableView().userSelectRow({ 1, 0 });
    // The placeholder has given way, and row 0 now selects the playlist just made.
    auto evening = chooser->selectedPlaylist();
    ASSERT_TRUE(evening);
    EXPECT_EQ(evening->title(), "Evening");
    ASSERT_TRUE(driver.dismissPopover());
    driver.wait(1);
    // Compares the pointers: the program holds the very object that the chooser had selected.
    EXPECT_EQ(program->playlist(), evening);
    EXPECT_FALSE(ZelvoMediaPlayer::player().isMusicPlaying()) << "prepared, not playing";

    // Starting the practice plays the playlist's songs from the music folder.
    practice->startButtonTapped();
    driver.wait(2);
    auto& music = ZelvoMediaPlayer::player().mediaLibraryPlayerController();
    std::vector<uint64_t> queued;
    for (auto const& item : music.queue())
        queued.push_back(item.persistentID);
    EXPECT_EQ(queued, ids({ 2, 0 }));
    EXPECT_TRUE(ZelvoMediaPlayer::player().isMusicPlaying());
    practice->pause();
    // The installed services are shared by the whole process, so they are taken away again.
    PracticeServices::install(nullptr);
}

}
