/*
 * Checks the music library, queue player and song picker against a small folder of real files and
 * a scripted backend that supplies their lengths. The fixture's library lists the folder, its
 * items go into a player queue or a picker, and results come back through getters, notifications
 * or a delegate. Time is virtual and moves when a test calls advance(), so song lengths and steps
 * add up exactly. The run loop and backend are installed process-wide, so they must be in place
 * before a song is opened and are replaced again after the test.
 */
#include "MediaTestSupport.h"

#include <media/MediaPicker.h>
#include <media/MusicLibrary.h>
#include <media/MusicPlayer.h>
#include <media/ScriptedBackend.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>

#include <gtest/gtest.h>

#include <set>

using namespace Media;

namespace {

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        backend = ScriptedBackend::install();
        first = folder.write("Tala Nine - Dawn.mp3", "x");
        second = folder.write("Evening/Quiet Water.m4a", "x");
        third = folder.write("Om.wav", "x");
        // Neither this text file nor the symbolic link may show up in the library. The link has a
        // sound file's extension and points at Dawn, so listing it would give four items where the
        // tests expect three.
        folder.write("notes.txt", "x");
        std::filesystem::create_symlink(first, folder.file("Link.mp3"));
        backend->setDuration(first, 2.0);
        backend->setDuration(second, 3.0);
        backend->setDuration(third, 4.0);
        library.setRootPath(folder.path().string());
        // Passing &player limits both observers to this player's notifications. The state is read
        // inside the handler, so states holds what the player reported at the moment of each
        // notice.
        stateToken = Foundation::NotificationCenter::defaultCenter().addObserver(MusicPlayerPlaybackStateDidChangeNotification,
            [this](Foundation::Notification const&) { states.push_back(player.playbackState()); }, &player);
        itemToken = Foundation::NotificationCenter::defaultCenter().addObserver(MusicPlayerNowPlayingItemDidChangeNotification,
            [this](Foundation::Notification const&) { ++itemChanges; }, &player);
    }
    void TearDown() override
    {
        Backend::install(nullptr);
        Foundation::RunLoop::resetMain();
        Foundation::Settings::reload();
    }
    void advance(double seconds) { Foundation::RunLoop::main().advance(seconds); }
    std::string nowPlaying() const
    {
        auto item = player.nowPlayingItem();
        return item ? item->title : "(none)";
    }

    // Members are destroyed in reverse order, so the tokens go before the player and the two
    // records their handlers write to. Keep them last.
    MediaTest::TemporaryFolder folder;
    std::shared_ptr<ScriptedBackend> backend;
    std::string first, second, third;
    MusicLibrary library;
    MusicPlayer player;
    std::vector<MusicPlaybackState> states;
    int itemChanges { 0 };
    Foundation::ObserverToken stateToken, itemToken;
};

TEST_F(MusicTest, LibraryListsSoundFilesWithStableIdentifiers)
{
    auto const& items = library.items();
    ASSERT_EQ(items.size(), 3u);
    // Items come in order of relative path, not of title, and later tests rely on these indexes.
    // The subfolder becomes the album title, and the text before " - " in a file name the artist,
    // which stays empty without that separator.
    EXPECT_EQ(items[0].assetPath, folder.file("Evening/Quiet Water.m4a"));
    EXPECT_EQ(items[0].title, "Quiet Water");
    EXPECT_EQ(items[0].artist, "");
    EXPECT_EQ(items[0].albumTitle, "Evening");
    EXPECT_EQ(items[1].title, "Om");
    EXPECT_EQ(items[2].title, "Dawn");
    EXPECT_EQ(items[2].artist, "Tala Nine");

    // The identifier depends on the place in the folder only, so a later run finds the same song.
    EXPECT_EQ(items[0].persistentID, MusicLibrary::persistentIDForRelativePath("Evening/Quiet Water.m4a"));
    MusicLibrary again;
    again.setRootPath(folder.path().string());
    EXPECT_EQ(again.items(), items);
    for (auto const& item : items)
        EXPECT_LT(item.persistentID, uint64_t(1) << 63);

    auto dawn = library.itemWithPersistentID(items[2].persistentID);
    ASSERT_TRUE(dawn);
    EXPECT_EQ(dawn->assetPath, first);
    EXPECT_FALSE(library.itemWithPersistentID(12345));
    EXPECT_TRUE(library.itemsWithPersistentID(12345).empty());

    // A stored playlist whose song was removed comes back without it.
    auto ids = std::vector<uint64_t> { items[2].persistentID, 12345, items[0].persistentID };
    std::filesystem::remove(third);
    library.reload();
    // The unknown 12345 is dropped without leaving a gap. The rest keep the order of the ids, not
    // of the library: Dawn comes first although Quiet Water is listed before it.
    auto collection = library.collectionWithPersistentIDs(ids);
    ASSERT_EQ(collection.count(), 2u);
    EXPECT_EQ(collection.persistentIDs(), (std::vector<uint64_t> { ids[0], ids[2] }));
    EXPECT_EQ(collection.representativeItem()->title, "Dawn");
}

TEST_F(MusicTest, LibraryFolderComesFromTheSettingUnlessSet)
{
    MusicLibrary fromSetting;
    Foundation::Settings::setOverride("MusicLibraryPath", folder.path().string());
    // fromSetting was built before the override existed and is given no root path, so this
    // reload() has to pick the folder up from the setting.
    fromSetting.reload();
    EXPECT_EQ(fromSetting.rootPath(), folder.path().string());
    EXPECT_EQ(fromSetting.items().size(), 3u);
}

TEST_F(MusicTest, TagsTakePrecedenceWhenRead)
{
    ScriptedBackend::Entry tagged;
    tagged.duration = 4.0;
    tagged.title = "Morning Raga";
    tagged.artist = "Bansuri Trio";
    // The entry describes Om.wav as a whole, so its length is stated again beside the tags. A
    // tagged title must change neither the position at index 1 nor the identifier, as both follow
    // the path.
    backend->setEntry(third, tagged);
    library.setReadsTags(true);
    auto const& items = library.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].title, "Morning Raga");
    EXPECT_EQ(items[1].artist, "Bansuri Trio");
    // Files without tags keep the names from their file names.
    EXPECT_EQ(items[2].title, "Dawn");
    EXPECT_EQ(items[2].artist, "Tala Nine");
    EXPECT_EQ(items[1].persistentID, MusicLibrary::persistentIDForRelativePath("Om.wav"));
}

TEST_F(MusicTest, QueueRepeatsAllAndMovesOnWhenASongEnds)
{
    player.setShuffleMode(MusicShuffleMode::Off);
    player.setRepeatMode(MusicRepeatMode::All);
    player.setQueue(MediaItemCollection(library.items()));
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Stopped);
    EXPECT_EQ(nowPlaying(), "Quiet Water");
    // Setting a queue selects its first song without starting it, and that is the first item
    // change. Three song ends bring the total to four: Om at 3 s, Dawn at 7 s and Quiet Water
    // again at 9 s.
    EXPECT_EQ(itemChanges, 1);

    player.play();
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Playing);
    advance(3.0);
    EXPECT_EQ(nowPlaying(), "Om");
    advance(4.0);
    EXPECT_EQ(nowPlaying(), "Dawn");
    advance(1.0);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 1.0);
    advance(1.0);
    EXPECT_EQ(nowPlaying(), "Quiet Water");
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Playing);
    EXPECT_EQ(itemChanges, 4);

    player.pause();
    advance(10);
    EXPECT_EQ(nowPlaying(), "Quiet Water");
    player.setVolume(0.5f);
    player.play();
    advance(3.0);
    EXPECT_EQ(nowPlaying(), "Om");
    // The volume was set while Quiet Water was current, so this log entry for Om shows that the
    // player carries its volume over to the next song.
    EXPECT_EQ(backend->count("volume " + third + " 0.5"), 1u);

    player.stop();
    EXPECT_EQ(nowPlaying(), "Quiet Water");
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0.0);
    // Song ends add nothing here, because the player stays in Playing while it moves on.
    EXPECT_EQ(states, (std::vector<MusicPlaybackState> { MusicPlaybackState::Playing, MusicPlaybackState::Paused, MusicPlaybackState::Playing, MusicPlaybackState::Stopped }));
}

TEST_F(MusicTest, WithoutRepeatTheQueueEndsWithNoSong)
{
    player.setRepeatMode(MusicRepeatMode::None);
    auto items = library.items();
    player.setQueue(MediaItemCollection({ items[1], items[2] }));
    player.play();
    // Om's 4 s and Dawn's 2 s use up these 6 s exactly, so the queue runs out within this step.
    advance(6.0);
    EXPECT_EQ(nowPlaying(), "(none)");
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Stopped);
    // Playing again starts the queue over.
    player.play();
    EXPECT_EQ(nowPlaying(), "Om");
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Playing);
}

TEST_F(MusicTest, SongsThatCannotBeOpenedArePassedOver)
{
    player.setRepeatMode(MusicRepeatMode::All);
    auto items = library.items();
    std::filesystem::remove(second);
    backend->setUndecodable(second);
    player.setQueue(MediaItemCollection(items));
    player.play();
    EXPECT_EQ(nowPlaying(), "Om");
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Playing);

    // Under repeat All, a queue with no song that opens could be searched round and round; play()
    // has to give up and leave the player stopped.
    player.setQueue(MediaItemCollection({ items[0] }));
    player.play();
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Stopped);
    player.setQueue(MediaItemCollection());
    player.play();
    EXPECT_EQ(nowPlaying(), "(none)");
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Stopped);
}

TEST_F(MusicTest, SkippingAndChoosingTheNowPlayingItem)
{
    player.setRepeatMode(MusicRepeatMode::All);
    auto items = library.items();
    player.setQueue(MediaItemCollection(items));
    player.play();
    advance(1.0);
    player.setNowPlayingItem(items[2]);
    EXPECT_EQ(nowPlaying(), "Dawn");
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Playing);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0.0);
    player.skipToNextItem();
    EXPECT_EQ(nowPlaying(), "Quiet Water");
    player.skipToPreviousItem();
    EXPECT_EQ(nowPlaying(), "Dawn");
    player.pause();
    // A position set while paused must hold for the next play(): from 1.5 s, Dawn has 0.5 s left
    // of its 2 s, so the advance below reaches its end.
    player.setCurrentPlaybackTime(1.5);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 1.5);
    player.play();
    advance(0.5);
    EXPECT_EQ(nowPlaying(), "Quiet Water");

    player.setRepeatMode(MusicRepeatMode::One);
    advance(3.0);
    EXPECT_EQ(nowPlaying(), "Quiet Water");
    EXPECT_EQ(player.playbackState(), MusicPlaybackState::Playing);
}

TEST_F(MusicTest, ShuffledQueuePlaysEverySongOnce)
{
    player.setRepeatMode(MusicRepeatMode::None);
    player.setShuffleMode(MusicShuffleMode::Songs);
    player.setQueue(MediaItemCollection(library.items()));
    std::set<std::string> heard;
    player.play();
    for (int i = 0; i < 3; ++i) {
        heard.insert(nowPlaying());
        // The shuffled order is unknown, so each step advances by the current song's own length.
        // Had the queue run out early, "(none)" would land in heard and fail the comparison below.
        advance(player.nowPlayingItem() ? backend->info(player.nowPlayingItem()->assetPath)->duration : 0);
    }
    EXPECT_EQ(heard, (std::set<std::string> { "Quiet Water", "Om", "Dawn" }));
    EXPECT_EQ(nowPlaying(), "(none)");
}

struct PickerAnswers : MediaPickerDelegate {
    std::vector<std::vector<std::string>> picked;
    int cancels { 0 };
    void mediaPickerDidPickMediaItems(MediaPicker&, MediaItemCollection const& collection) override
    {
        std::vector<std::string> titles;
        for (auto const& item : collection.items())
            titles.push_back(item.title);
        picked.push_back(titles);
    }
    void mediaPickerDidCancel(MediaPicker&) override { ++cancels; }
};

TEST_F(MusicTest, PickerAnswersWithSongsInTheOrderChosen)
{
    PickerAnswers answers;
    MediaPicker picker(library.items());
    picker.setDelegate(&answers);
    picker.setAllowsPickingMultipleItems(true);
    picker.toggle(2);
    picker.toggle(0);
    picker.toggle(1);
    // The second toggle of 0 takes it out again, and 7 lies beyond the three items and is ignored.
    // That leaves 2 and then 1, hence Dawn before Om.
    picker.toggle(0);
    picker.toggle(7);
    EXPECT_TRUE(picker.isChosen(2));
    EXPECT_FALSE(picker.isChosen(0));
    EXPECT_TRUE(answers.picked.empty());
    picker.done();
    ASSERT_EQ(answers.picked.size(), 1u);
    EXPECT_EQ(answers.picked[0], (std::vector<std::string> { "Dawn", "Om" }));

    // Nothing chosen counts as a cancel; single picking answers at the first choice.
    picker.done();
    EXPECT_EQ(answers.cancels, 1);
    picker.setAllowsPickingMultipleItems(false);
    picker.toggle(1);
    ASSERT_EQ(answers.picked.size(), 2u);
    EXPECT_EQ(answers.picked[1], (std::vector<std::string> { "Om" }));
}

}
