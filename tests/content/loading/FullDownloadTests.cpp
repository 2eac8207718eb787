#include "LoadingFixture.h"

#include <loading/ContentFailureAlert.h>
#include <support/ContentFiles.h>
#include <support/PictureFixtures.h>
#include <support/WithoutReadOverride.h>
#include <loading/DownloadViewController.h>
#include <loading/FullDownloadSnapshot.h>

#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <ui/AlertView.h>
#include <ui/Image.h>
#include <ui/MenuController.h>
#include <ui/NavigationController.h>
#include <ui/Pasteboard.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <set>
#include <support/EnglishText.h>

namespace {

using PathPair = FullDownloadSnapshot::PathPair;

class FullDownloadTest : public LoadingTest {
protected:
    // The options' navigation stack with the download screen on top.
    std::shared_ptr<DownloadViewController> openScreen()
    {
        if (!navigation) {
            navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
            UI::Application::shared().setRootViewController(navigation);
        }
        auto screen = std::make_shared<DownloadViewController>();
        navigation->pushViewController(screen, false);
        return screen;
    }
    static UI::AlertView* alert()
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }
    void touch(std::string const& path, std::string const& content = "x")
    {
        Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(path, std::string_view(content)));
    }

    static std::string withoutBreaks(std::string text)
    {
        for (size_t at; (at = text.find("<wbr>")) != std::string::npos;)
            text.erase(at, 5);
        return text;
    }

    std::shared_ptr<UI::NavigationController> navigation;
    UI::TestDriver driver;
};

TEST_F(FullDownloadTest, GatheringListsEachMissingFileOnceRelaxTracksLastAndStopsWhenCancelled)
{
    auto pair = [&](std::string const& name, std::string const& server = {}) {
        return PathPair { localPath(name), "file:///server/" + (server.empty() ? name : server) };
    };
    touch(localPath("present.jpg"));
    touch(localPath("relax_present.mp3"));
    FullDownloadSnapshot snapshot;
    snapshot.asanas.push_back({ { pair("photo1.jpg"), pair("present.jpg") }, { pair("en/voice.mp3"), pair("video1.mp4") } });
    // A second asana naming the same voice gives no second item; the first address stays.
    snapshot.asanas.push_back({ { pair("photo2.jpg") }, { pair("en/voice.mp3", "other/voice.mp3") } });
    snapshot.programs.push_back({ { pair("en/pose1.mp3"), pair("en/voice.mp3", "third/voice.mp3") } });
    // A track replaces the address of an item of the same local path.
    snapshot.tracks = { pair("track.mp3"), pair("photo1.jpg", "music/photo1.jpg") };
    snapshot.relaxTracks = { pair("relax_present.mp3"), pair("relax_one.mp3") };

    int tests = 0;
    auto items = gatherMissingContent(snapshot, [&] { ++tests; return false; });
    ASSERT_TRUE(items.has_value());
    std::vector<std::string> listed;
    std::map<std::string, std::string> servers;
    for (auto const& item : *items) {
        listed.push_back(Foundation::Paths::lastComponent(item->localPath()));
        servers[item->localPath()] = item->serverPath();
    }
    EXPECT_EQ(listed, (std::vector<std::string> { "photo1.jpg", "voice.mp3", "video1.mp4", "photo2.jpg", "pose1.mp3", "track.mp3", "relax_one.mp3" }));
    EXPECT_EQ(servers[localPath("en/voice.mp3")], "file:///server/en/voice.mp3");
    EXPECT_EQ(servers[localPath("photo1.jpg")], "file:///server/music/photo1.jpg");
    // After each asana, program and track, and once at the end.
    EXPECT_EQ(tests, 2 + 1 + 2 + 1);

    // Cancelled after the first asana: the worker stops there and gives nothing.
    int calls = 0;
    EXPECT_FALSE(gatherMissingContent(snapshot, [&] { return ++calls >= 1; }).has_value());
    EXPECT_EQ(calls, 1);
}

TEST_F(FullDownloadTest, DefaultContentFolderFillsTheContentBundleWithWhatIsMissing)
{
    // The application's default: the content server is a local folder given by its file:// address.
    // It needs no network: the check, its confirmation and the download go on offline.
    std::string serverFolder = home + "/demo-content";
    setContentBase("file://" + serverFolder);
    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    auto snapshot = FullDownloadSnapshot::take();
    ASSERT_GE(snapshot.asanas.size(), 2u);
    ASSERT_FALSE(snapshot.programs.empty());
    ASSERT_FALSE(snapshot.tracks.empty());

    // Everything is on the device but one asana, one program's pose voices, one track and the relax
    // tracks; those lie in the demo folder.
    std::vector<PathPair> missing;
    missing.insert(missing.end(), snapshot.asanas[0].images.begin(), snapshot.asanas[0].images.end());
    missing.insert(missing.end(), snapshot.asanas[0].files.begin(), snapshot.asanas[0].files.end());
    missing.insert(missing.end(), snapshot.programs[0].voices.begin(), snapshot.programs[0].voices.end());
    missing.push_back(snapshot.tracks[0]);
    missing.insert(missing.end(), snapshot.relaxTracks.begin(), snapshot.relaxTracks.end());
    std::set<std::string> missingPaths;
    for (auto const& pair : missing)
        missingPaths.insert(pair.localPath);
    auto present = [&](std::vector<PathPair> const& pairs) {
        for (auto const& pair : pairs) {
            if (!missingPaths.count(pair.localPath))
                touch(pair.localPath);
        }
    };
    for (size_t index = 1; index < snapshot.asanas.size(); ++index) {
        present(snapshot.asanas[index].images);
        present(snapshot.asanas[index].files);
    }
    for (size_t index = 1; index < snapshot.programs.size(); ++index)
        present(snapshot.programs[index].voices);
    present(std::vector<PathPair>(snapshot.tracks.begin() + 1, snapshot.tracks.end()));
    std::map<std::string, std::string> expected;
    for (auto const& pair : missing) {
        ASSERT_EQ(pair.serverPath.rfind("file://" + serverFolder + "/", 0), 0u) << pair.serverPath;
        auto name = Foundation::Paths::lastComponent(pair.serverPath);
        std::string content = TestSupport::contentFile(name, "content of " + name);
        touch(pair.serverPath.substr(7), content);
        expected[pair.localPath] = content;
    }
    ASSERT_FALSE(expected.empty());

    auto screen = openScreen();
    // The address offered is the content server in use, not a fixed text.
    EXPECT_EQ(screen->contentLink(), "file://" + serverFolder);
    ASSERT_TRUE(waitFor([&] { return screen->webView()->documentHeight() > 0; }, 5));
    EXPECT_NE(withoutBreaks(screen->webView()->pageSource()).find("file://" + serverFolder), std::string::npos);
    // The page was fitted to its height and shows the link.
    EXPECT_EQ(screen->webView()->frame().height(), screen->webView()->documentHeight() + 10);
    EXPECT_TRUE(Render::writePNG(*screen->view(), screenshotPath("full-download-screen.png")));
    ASSERT_TRUE(driver.tapText(localized("CheckAvailableContent")));
    EXPECT_TRUE(screen->downloadButton()->isHidden());
    EXPECT_TRUE(screen->downloadContentIndicatorView()->isAnimating());
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->tag(), DownloadViewController::ConfirmAlert);
    EXPECT_EQ(alert()->message(),
        Foundation::Formatter::format(englishText("OptionsDownloadInfo", "Localizable_iPad"), int64_t(expected.size())));
    EXPECT_EQ(screen->itemsToDownload().size(), expected.size());
    EXPECT_FALSE(screen->isGathering());

    ASSERT_TRUE(driver.answerAlert(englishText("DownloadButtonTitle")));
    EXPECT_TRUE(screen->itemsToDownload().empty());
    EXPECT_TRUE(manager().backgroundTaskInProgress());
    EXPECT_EQ(manager().backgroundTask()->priority(), DownloadTask::BackgroundPreload);
    EXPECT_EQ(screen->loadingView()->alpha(), 1);
    EXPECT_TRUE(UI::Application::shared().isIdleTimerDisabled());
    screen->updateProgressWith(0.4f);
    EXPECT_TRUE(Render::writePNG(*screen->view(), screenshotPath("full-download-progress.png")));

    ASSERT_TRUE(waitFor([&] { return alert() && alert()->tag() == DownloadViewController::AllLoadedAlert; }));
    EXPECT_EQ(alert()->title(), englishText("AllContentLoaded"));
    for (auto const& [path, content] : expected) {
        EXPECT_EQ(path.rfind(Foundation::Paths::caches() + "/content.bundle/", 0), 0u) << path;
        EXPECT_TRUE(read(path) == content) << path;
    }
    EXPECT_NE(screen->loadingView()->downloadTitleLabel().text().find("%)"), std::string::npos);
    EXPECT_EQ(screen->loadingView()->alpha(), 0);
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    EXPECT_FALSE(manager().backgroundTaskInProgress());

    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // A second check finds everything and says so at once.
    auto again = openScreen();
    ASSERT_TRUE(driver.tapText(localized("CheckAvailableContent")));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->tag(), DownloadViewController::AllLoadedAlert);
}

// The alert names the file the folder lacks (a language's voices, say, that were never made there)
// and asks for a copy of it, sending the user to no developer's script; so does the log.
TEST_F(FullDownloadTest, FileMissingFromTheLocalFolderIsReportedAsMissingNotAsLostConnection)
{
    std::string serverFolder = home + "/demo-content";
    setContentBase("file://" + serverFolder);
    for (auto const* file : { "ipad_image/gone.jpg", "iphone_voice/ru/qr_1_1.mp3" }) {
        SCOPED_TRACE(file);
        auto screen = openScreen();
        std::string log;
        Foundation::Log::setSink([&](std::string_view line) { log += std::string(line) + "\n"; });
        screen->startDownload({ DownloadItem::ItemWithLocalPath(localPath(Foundation::Paths::lastComponent(file)),
            "file://" + serverFolder + "/" + file) });
        bool shown = waitFor([&] { return alert() != nullptr; });
        Foundation::Log::setSink(nullptr);
        ASSERT_TRUE(shown);
        EXPECT_EQ(alert()->tag(), DownloadViewController::ErrorAlert);
        EXPECT_EQ(alert()->title(), englishText("ContentNotInFolderAlertTitle"));
        EXPECT_EQ(alert()->message(), Foundation::Formatter::format(englishText("ContentFileNotInFolderAlertMessage"), serverFolder, file));
        EXPECT_EQ(alert()->message().find("scripts/"), std::string::npos);
        EXPECT_NE(log.find(std::string(file)), std::string::npos) << log;
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }

    // In Russian, with the file named as the folder holds it; an error that names no file still names the folder.
    Foundation::Strings::setPreferredLanguages({ "ru" });
    auto named = ContentFailureAlert::forError(
        Net::Error { Net::Error::FileNotFound, 0, "Couldn't read a file:// file", "file://" + serverFolder + "/iphone_voice/ru/qr_1_1.mp3" });
    auto unnamed = ContentFailureAlert::forError(Net::Error { Net::Error::FileNotFound, 0, "Couldn't read a file:// file" });
    Foundation::Strings::setPreferredLanguages({});
    EXPECT_EQ(named.title, "Материалов нет в папке материалов.");
    EXPECT_EQ(named.message, "В папке материалов " + serverFolder + " нет файла iphone_voice/ru/qr_1_1.mp3. Положите туда копию этого файла.");
    EXPECT_EQ(unnamed.message,
        "В папке материалов " + serverFolder + " не хватает файла материалов. Положите туда полную копию материалов.");
}

// A file the folder holds but that is not what its name promises is not "missing": the alert says it
// is damaged and names it, and nothing of it is kept.
TEST_F(FullDownloadTest, DamagedFileInTheLocalFolderIsReportedAsDamagedAndNamed)
{
    std::string serverFolder = home + "/demo-content";
    setContentBase("file://" + serverFolder);
    struct Case {
        char const* name;
        std::string file;
        std::string content;
    };
    for (auto const& c : std::vector<Case> {
             { "a web page saved as a photo", "ipad_image/photo_1.jpg", "<!DOCTYPE html><html><body>Not found</body></html>" },
             { "an empty voice", "iphone_voice/en/asana_english_1.mp3", "" },
             { "a cut film", "ipad_video/1.mp4", std::string("\0\0\0\x18" "ftypisom", 12) },
         }) {
        SCOPED_TRACE(c.name);
        touch(serverFolder + "/" + c.file, c.content);
        auto local = localPath(Foundation::Paths::lastComponent(c.file));
        auto screen = openScreen();
        screen->startDownload({ DownloadItem::ItemWithLocalPath(local, "file://" + serverFolder + "/" + c.file) });
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->tag(), DownloadViewController::ErrorAlert);
        EXPECT_EQ(alert()->title(), englishText("ContentDamagedInFolderAlertTitle"));
        EXPECT_EQ(alert()->message(), Foundation::Formatter::format(englishText("ContentDamagedInFolderAlertMessage"), serverFolder, c.file));
        EXPECT_FALSE(Foundation::FileSystem::exists(local));
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }

    // In German, with the file named as the folder holds it.
    Foundation::Strings::setPreferredLanguages({ "de" });
    auto texts = ContentFailureAlert::forError(
        Net::Error { Net::Error::BadServerResponse, 0, "the server's answer is not the file", "file://" + serverFolder + "/ipad_image/photo_1.jpg" });
    Foundation::Strings::setPreferredLanguages({});
    EXPECT_EQ(texts.title, "Eine Inhaltsdatei ist beschädigt.");
    EXPECT_EQ(texts.message, "Der Inhaltsordner " + serverFolder
            + " enthält ipad_image/photo_1.jpg, aber die Datei ist beschädigt. Legen Sie dort eine vollständige Kopie davon ab.");
}

// Something that is not a regular file where a file should be (a FIFO, a folder, a link to a FIFO
// of the folder) is refused without waiting on it, told as no regular file and named, and not tried
// again, instead of the transfer waiting for ever in the open of a FIFO nobody writes to. (A link
// that leads out of the folder, to a device say, is refused unopened, and told as a link: see below.)
TEST_F(FullDownloadTest, AFifoOrAFolderInTheLocalFolderIsToldAsNoRegularFileNotWaitedOn)
{
    std::string serverFolder = home + "/demo-content";
    setContentBase("file://" + serverFolder);
    touch(serverFolder + "/ipad_image/keep.txt", "x");
    std::string fifo = "ipad_image/photo_3.jpg", folder = "iphone_voice/en/asana_english_3.mp3", link = "ipad_image/photo_4.jpg";
    ASSERT_EQ(::mkfifo((serverFolder + "/" + fifo).c_str(), 0600), 0);
    std::filesystem::create_directories(serverFolder + "/" + folder);
    std::filesystem::create_symlink(serverFolder + "/" + fifo, serverFolder + "/" + link);
    for (auto const& file : { fifo, folder, link }) {
        SCOPED_TRACE(file);
        auto local = localPath(Foundation::Paths::lastComponent(file));
        auto screen = openScreen();
        screen->startDownload({ DownloadItem::ItemWithLocalPath(local, "file://" + serverFolder + "/" + file) });
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), englishText("ContentNotRegularInFolderAlertTitle"));
        EXPECT_EQ(alert()->message(), Foundation::Formatter::format(englishText("ContentNotRegularInFolderAlertMessage"), serverFolder, file));
        EXPECT_EQ(alert()->message().find("damaged"), std::string::npos);
        EXPECT_FALSE(Foundation::FileSystem::exists(local));
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }
}

// A file of the folder that may not be read, a link there that leads out of the folder and links
// that lead round in a loop are not missing: the first is told as unreadable, the links as no regular
// file, each named with its folder, nothing is kept and nothing is tried again. They had all been told
// as files the folder does not hold, asking for a copy of a file that is there.
TEST_F(FullDownloadTest, AnUnreadableFileOrALinkOutOfTheFolderOrInALoopIsToldAsSuch)
{
    std::string serverFolder = home + "/demo-content";
    setContentBase("file://" + serverFolder);
    touch(home + "/outside/photo.jpg", "x");
    touch(serverFolder + "/ipad_image/locked.jpg", "x");
    touch(serverFolder + "/iphone_voice/closed/asana_english_7.mp3", "x");
    std::filesystem::create_symlink(home + "/outside/photo.jpg", serverFolder + "/ipad_image/photo_5.jpg");
    std::filesystem::create_symlink("photo_7.jpg", serverFolder + "/ipad_image/photo_6.jpg");
    std::filesystem::create_symlink("photo_6.jpg", serverFolder + "/ipad_image/photo_7.jpg");
    ASSERT_EQ(::chmod((serverFolder + "/ipad_image/locked.jpg").c_str(), 0), 0);
    ASSERT_EQ(::chmod((serverFolder + "/iphone_voice/closed").c_str(), 0), 0);
    struct Rights {
        std::string folder;
        ~Rights() { ::chmod((folder + "/iphone_voice/closed").c_str(), 0700); }
    } rights { serverFolder };
    struct Case {
        char const* what;
        std::string file;
        char const* title;
        char const* message;
        bool needsRights;
    };
    std::vector<Case> const cases {
        { "a file that may not be read", "ipad_image/locked.jpg", "ContentUnreadableInFolderAlertTitle", "ContentUnreadableInFolderAlertMessage", true },
        { "a folder on its way that may not be entered", "iphone_voice/closed/asana_english_7.mp3", "ContentUnreadableInFolderAlertTitle",
            "ContentUnreadableInFolderAlertMessage", true },
        { "a link leading out of the folder", "ipad_image/photo_5.jpg", "ContentNotRegularInFolderAlertTitle", "ContentNotRegularInFolderAlertMessage",
            false },
        { "a link in a loop", "ipad_image/photo_6.jpg", "ContentNotRegularInFolderAlertTitle", "ContentNotRegularInFolderAlertMessage", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The superuser reads whatever the rights say: this thread gives that up for the case.
        TestSupport::WithoutReadOverride asRights;
        int probe = ::open((serverFolder + "/" + c.file).c_str(), O_RDONLY | O_NONBLOCK);
        bool refused = probe < 0 && errno == EACCES;
        if (probe >= 0)
            ::close(probe);
        if (c.needsRights && !refused) {
            std::printf("skipped \"%s\": the rights of a file are not kept for this process here\n", c.what);
            continue;
        }
        auto local = localPath(Foundation::Paths::lastComponent(c.file));
        auto screen = openScreen();
        screen->startDownload({ DownloadItem::ItemWithLocalPath(local, "file://" + serverFolder + "/" + c.file) });
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), englishText(c.title));
        EXPECT_EQ(alert()->message(), Foundation::Formatter::format(englishText(c.message), serverFolder, c.file));
        EXPECT_FALSE(Foundation::FileSystem::exists(local));
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }
}

// A picture refused only for its size is not "damaged": the alert says it is too large to open and
// names it, and nothing of it is kept.
TEST_F(FullDownloadTest, APictureTooLargeInTheLocalFolderIsReportedAsTooLarge)
{
    std::string serverFolder = home + "/demo-content";
    setContentBase("file://" + serverFolder);
    auto huge = TestSupport::pngDeclaring(7000, 7000);
    std::string file = "ipad_image/photo_2.png";
    touch(serverFolder + "/" + file, std::string(huge.begin(), huge.end()));
    auto local = localPath("photo_2.png");
    auto screen = openScreen();
    screen->startDownload({ DownloadItem::ItemWithLocalPath(local, "file://" + serverFolder + "/" + file) });
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->tag(), DownloadViewController::ErrorAlert);
    EXPECT_EQ(alert()->title(), englishText("ContentTooLargeInFolderAlertTitle"));
    EXPECT_EQ(alert()->message(), Foundation::Formatter::format(englishText("ContentPictureTooLargeInFolderAlertMessage"), serverFolder, file));
    // Making the content again would make the same picture: the user is sent to no script.
    EXPECT_EQ(alert()->message().find("scripts/"), std::string::npos);
    EXPECT_FALSE(Foundation::FileSystem::exists(local));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
}

// A server that answers was reached: what it answered is its fault, not the connection's. Only a
// server that cannot be reached is the connection's.
TEST_F(FullDownloadTest, ABadAnswerOfTheServerIsNotBlamedOnTheConnection)
{
    struct Case {
        char const* name;
        int status;
        std::string body;
        std::string title;
        std::string message {};
    };
    auto huge = TestSupport::pngDeclaring(7000, 7000);
    std::vector<Case> cases = {
        { "not found", 404, "no such file", englishText("ContentServerErrorAlertTitle") },
        { "server error", 500, "oops", englishText("ContentServerErrorAlertTitle") },
        { "a web page as octet-stream", 200, "<html><body>Sign in</body></html>", englishText("ContentServerErrorAlertTitle") },
        { "one byte for a picture", 200, "x", englishText("ContentServerErrorAlertTitle") },
        // A picture of more pixels than any may have is too large, not damaged, and fetching it again
        // would not help: the user is not asked to try again later.
        { "a picture of 49 million pixels", 200, std::string(huge.begin(), huge.end()), englishText("ContentTooLargeAlertTitle"),
            englishText("ContentPictureTooLargeAlertMessage") },
        // A length no content file has: the disk has room, the server is wrong. (The generated
        // file is served for the rest of the test.)
        { "a file of 10 GB declared", 200, "", englishText("ContentTooLargeAlertTitle"), englishText("ContentTooLargeAlertMessage") },
    };
    setContentBase(server.url("/zelvo"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.body.empty())
            server.serveGeneratedFile("/zelvo/gone.jpg", 10ull << 30);
        else
            server.respond("/zelvo/gone.jpg", c.status, c.body, "application/octet-stream");
        auto screen = openScreen();
        screen->startDownload({ DownloadItem::ItemWithLocalPath(localPath("gone.jpg"), server.url("/zelvo/gone.jpg")) });
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->tag(), DownloadViewController::ErrorAlert);
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_NE(alert()->title(), "ContentServerErrorAlertTitle");
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_FALSE(Foundation::FileSystem::exists(localPath("gone.jpg")));
        ASSERT_TRUE(driver.answerAlert(localized("OkButtonTitle")));
    }

    // Nothing listens there: the connection is to blame.
    std::string closed;
    {
        TestSupport::TestServer gone;
        closed = gone.url("/zelvo");
    }
    setContentBase(closed);
    auto screen = openScreen();
    screen->startDownload({ DownloadItem::ItemWithLocalPath(localPath("gone.jpg"), closed + "/gone.jpg") });
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), englishText("InternetErrorAlertTitle"));
    EXPECT_EQ(alert()->message(), "");
}

// A full disk is named: where it is mounted and how much room is left on it.
TEST_F(FullDownloadTest, TheFullDiskAlertNamesTheDiskAndTheRoomLeft)
{
    auto disk = ContentFailureAlert::diskHolding(Foundation::Paths::tmp());
    ASSERT_TRUE(disk);
    EXPECT_TRUE(Foundation::Paths::tmp().starts_with(disk->mountPoint == "/" ? "/" : disk->mountPoint + "/"));
    // A folder not made yet lies on the disk of the nearest folder above it.
    auto unmade = ContentFailureAlert::diskHolding(home + "/not/made/yet");
    ASSERT_TRUE(unmade);
    EXPECT_EQ(unmade->mountPoint, ContentFailureAlert::diskHolding(home)->mountPoint);

    for (int reason : { ENOSPC, EDQUOT }) {
        auto texts = ContentFailureAlert::forError(Net::Error { Net::Error::CannotWriteFile, reason, "cannot write the partial file" });
        EXPECT_EQ(texts.title, englishText("ContentNotSavedAlertTitle"));
        EXPECT_NE(texts.title, "ContentNotSavedAlertTitle");
        EXPECT_NE(texts.message.find(disk->mountPoint), std::string::npos) << texts.message;
        EXPECT_EQ(texts.message.find("%@"), std::string::npos) << texts.message;
    }
    // Another reason a file cannot be written says nothing of a disk or of its free space.
    auto notWritten = ContentFailureAlert::forError(Net::Error { Net::Error::CannotWriteFile, ENOTDIR, "cannot move the file into place" });
    EXPECT_EQ(notWritten.title, englishText("ContentNotWrittenAlertTitle"));
    EXPECT_EQ(notWritten.title.find("space"), std::string::npos);
    EXPECT_EQ(notWritten.message, "");

    struct Size {
        uint64_t bytes;
        char const* english;
        char const* french;
    };
    for (auto const& size : { Size { 0, "0 KB", "0 Ko" }, Size { 1536, "1 KB", "1 Ko" }, Size { 5ull << 20, "5 MB", "5 Mo" },
             Size { (3ull << 30) + 1, "3 GB", "3 Go" } }) {
        EXPECT_EQ(ContentFailureAlert::byteCountText(size.bytes), size.english);
        Foundation::Strings::setPreferredLanguages({ "fr", "en" });
        Foundation::Strings::clearCache();
        EXPECT_EQ(ContentFailureAlert::byteCountText(size.bytes), size.french);
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Strings::clearCache();
    }
}

TEST_F(FullDownloadTest, AFileThatCannotBeSavedHereIsNotBlamedOnTheConnectionOrTheFolder)
{
    // The file arrives whole but cannot be put in place: where it goes is a file, not a folder.
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(localPath("")));
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(localPath("blocked"), std::string_view("in the way")));
    std::string serverFolder = home + "/demo-content";
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(serverFolder + "/ipad_image"));
    auto encoded = UI::Image::create(8, 8)->encoded("jpeg");
    std::string photo(encoded.begin(), encoded.end());
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(serverFolder + "/ipad_image/x.jpg", std::string_view(photo)));
    server.serveFile("/zelvo/ipad_image/x.jpg", photo);
    for (auto const& base : { "file://" + serverFolder, server.url("/zelvo") }) {
        SCOPED_TRACE(base);
        setContentBase(base);
        auto screen = openScreen();
        screen->startDownload({ DownloadItem::ItemWithLocalPath(localPath("blocked/x.jpg"), base + "/ipad_image/x.jpg") });
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->tag(), DownloadViewController::ErrorAlert);
        EXPECT_EQ(alert()->title(), englishText("ContentNotWrittenAlertTitle"));
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }
}

TEST_F(FullDownloadTest, TappingTheAddressOffersToCopyItToTheClipboard)
{
    UI::Pasteboard::generalPasteboard().reset();
    auto screen = openScreen();
    ASSERT_TRUE(waitFor([&] { return screen->webView()->documentHeight() > 0; }, 5));
    std::string link = server.url("/zelvo");
    // The page lies under a button named by the address, as a screen reader reads it.
    ASSERT_TRUE(driver.tapText(link));
    ASSERT_TRUE(screen->isCopyMenuVisible());
    auto const& menu = UI::MenuController::sharedMenuController();
    // The menu points at the page's middle, in the window.
    UI::Rect page = screen->webView()->convertRect(screen->webView()->bounds(), nullptr);
    EXPECT_NEAR(menu.targetRectInWindow().center().x, page.center().x, 0.5);
    EXPECT_NEAR(menu.targetRectInWindow().center().y, page.center().y, 0.5);
    EXPECT_TRUE(Render::writePNG(*UI::Application::shared().windowPointer(), screenshotPath("full-download-copy-menu.png")));

    // A touch elsewhere closes the menu and copies nothing.
    driver.tapPoint({ 2, UI::Application::shared().window().bounds().height() - 2 });
    EXPECT_FALSE(screen->isCopyMenuVisible());
    EXPECT_EQ(UI::Pasteboard::generalPasteboard().string(), "");

    ASSERT_TRUE(driver.tapText(link));
    ASSERT_TRUE(driver.tapText(localized("CopyContentLinkTitle")));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(UI::Pasteboard::generalPasteboard().string(), link);

    // Leaving the screen takes its menu along.
    ASSERT_TRUE(driver.tapText(link));
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(menu.isMenuVisible());
    UI::Pasteboard::generalPasteboard().reset();
}

TEST_F(FullDownloadTest, PageOffersTheContentServerAddressEscaped)
{
    setContentBase("http://127.0.0.1:9/zelvo?a=1&b=<i>");
    auto screen = openScreen();
    EXPECT_EQ(screen->contentLink(), "http://127.0.0.1:9/zelvo?a=1&b=<i>");
    ASSERT_TRUE(waitFor([&] { return screen->webView()->documentHeight() > 0; }, 5));
    auto const& page = screen->webView()->pageSource();
    EXPECT_NE(withoutBreaks(page).find("http://127.0.0.1:9/zelvo?a=1&amp;b=&lt;i&gt;"), std::string::npos) << page;
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    // A long address may wrap after each "/".
    EXPECT_NE(page.find("127.0.0.1:9/<wbr>zelvo"), std::string::npos) << page;
}

// The page is the interface language's own, naming that language's button.
TEST_F(FullDownloadTest, PageIsInTheInterfaceLanguage)
{
    struct English {
        ~English() { Foundation::Strings::setPreferredLanguages({}); }
    } back;
    setContentBase("http://127.0.0.1:9/zelvo");
    for (auto [language, button] : std::vector<std::pair<char const*, char const*>> { { "en", "Check for content" },
             { "de", "Inhalte prüfen" }, { "es", "Buscar contenido" }, { "fr", "Vérifier le contenu" },
             { "it", "Verifica contenuti" }, { "ru", "Проверить материалы" } }) {
        Foundation::Strings::setPreferredLanguages({ language, "en" });
        auto screen = openScreen();
        ASSERT_TRUE(waitFor([&] { return screen->webView()->documentHeight() > 0; }, 5)) << language;
        auto const& page = screen->webView()->pageSource();
        EXPECT_NE(page.find(std::string("<html lang=\"") + language + "\">"), std::string::npos) << language;
        EXPECT_NE(page.find(std::string("<b>") + button + "</b>"), std::string::npos) << language << ": " << page;
        EXPECT_NE(withoutBreaks(page).find("http://127.0.0.1:9/zelvo"), std::string::npos) << language;
        navigation->popViewControllerAnimated(false);
    }
}

TEST_F(FullDownloadTest, LeavingStopsTheGatheringSilentlyAndTheDownloadGoesOnUntilCancelled)
{
    auto screen = openScreen();
    ASSERT_TRUE(driver.tapText(localized("CheckAvailableContent")));
    EXPECT_TRUE(screen->isGathering());
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(screen->downloadButton()->isHidden());
    ASSERT_TRUE(waitFor([&] { return !screen->isGathering(); }));
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(screen->downloadContentIndicatorView()->isAnimating());

    // A download started here goes on when the screen goes; a new screen shows it and can cancel it.
    screen = openScreen();
    screen->startDownload({ servedItem("slow.dat", "slow", { TestSupport::Reply::delayed(0.5) }), servedItem("next.dat", "next") });
    EXPECT_EQ(screen->loadingView()->alpha(), 1);
    navigation->popViewControllerAnimated(false);
    EXPECT_TRUE(manager().backgroundTaskDelegate().expired());
    EXPECT_TRUE(manager().backgroundTaskInProgress());
    screen.reset();
    auto shown = openScreen();
    EXPECT_EQ(shown->loadingView()->alpha(), 1);
    EXPECT_TRUE(UI::Application::shared().isIdleTimerDisabled());
    ASSERT_TRUE(waitFor([&] { return shown->loadingView()->progressView().pointCount() > 0 || Foundation::FileSystem::exists(localPath("slow.mp4")); }));
    ASSERT_TRUE(driver.tapText(localized("CancelButtonTitle")));
    EXPECT_FALSE(manager().backgroundTaskInProgress());
    EXPECT_EQ(shown->loadingView()->alpha(), 0);
    EXPECT_FALSE(shown->downloadButton()->isHidden());
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(Foundation::FileSystem::exists(localPath("next.mp4")));

    // Without a network the check starts nothing.
    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    ASSERT_TRUE(driver.tapText(localized("CheckAvailableContent")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), englishText("InternetErrorAlertTitle"));
    EXPECT_FALSE(shown->isGathering());
}

TEST_F(FullDownloadTest, ConfirmingOverCellularAsksOnceMoreAndThenAllowsCellularForAllTasks)
{
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWWAN);
    auto screen = openScreen();
    // A check started again before the cancelled one has reported: only the new one answers.
    ASSERT_TRUE(driver.tapText(localized("CheckAvailableContent")));
    screen->cancelGatheringDownloadInfo();
    ASSERT_TRUE(driver.tapText(localized("CheckAvailableContent")));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    settle();
    EXPECT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
    ASSERT_EQ(alert()->tag(), DownloadViewController::ConfirmAlert);
    size_t count = screen->itemsToDownload().size();
    ASSERT_GT(count, 0u);
    ASSERT_TRUE(driver.answerAlert(englishText("DownloadButtonTitle")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->tag(), DownloadViewController::WiFiAlert);
    EXPECT_EQ(screen->itemsToDownload().size(), count);
    EXPECT_FALSE(manager().backgroundTaskInProgress());

    ASSERT_TRUE(driver.answerAlert(englishText("DownloadButtonTitle")));
    EXPECT_TRUE(manager().wwanAllowed());
    EXPECT_TRUE(manager().backgroundTaskInProgress());
    EXPECT_TRUE(screen->itemsToDownload().empty());
    ASSERT_TRUE(driver.tapText(localized("CancelButtonTitle")));
    EXPECT_FALSE(manager().backgroundTaskInProgress());
}

}
