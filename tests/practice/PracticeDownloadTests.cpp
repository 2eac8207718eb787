// Fetching the current slot's files in the foreground before the practice shows it, against a
// loopback server: a failed fetch leaves the screen after its alert, a cancelled one at the first
// slot asks and leaves; a later pose's file that the disk cannot hold is told when that pose comes
// up.
#include "PracticeFixture.h"

#include <support/ContentFiles.h>
#include <support/SmallDisk.h>

#include <foundation/Settings.h>
#include <loading/LoadingView.h>
#include <net/Reachability.h>
#include <support/TestServer.h>
#include <ui/TestDriver.h>
#include <support/EnglishText.h>

using namespace PracticeTest;

namespace {

class PracticeDownloadTest : public PracticeTestBase {
protected:
    void SetUp() override
    {
        PracticeTestBase::SetUp();
        // Downloads run on the real clock: libcurl's sockets are watched by the run loop.
        Foundation::RunLoop::resetMain();
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/zelvo")));
        ContentEnvironment::reset();
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        DownloadManager::update();
        installContentSource();
    }
    void TearDown() override
    {
        screens.clear();
        UI::Application::reset();
        DownloadManager::update();
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        PracticeTestBase::TearDown();
    }

    // A program whose files are all still on the server, opened as the library opens it.
    std::shared_ptr<ProgramController> openWithoutContent()
    {
        auto program = programOf({ "1" });
        auto pose = ProgramsManager::manager().sortedPosesForProgram(program).front();
        EXPECT_FALSE(DownloadManager::manager().contentForPose(pose, program).empty());
        return open(program);
    }
    // An own program of the asanas, 30 seconds each, with their names spoken.
    std::shared_ptr<Program> programOf(std::vector<std::string> const& asanas)
    {
        std::vector<EditItem> items;
        for (auto const& asana : asanas) {
            EditItem item;
            item.setAsana(AsanasManager::manager().asanaWithIdentifier(asana));
            item.setDuration(30);
            items.push_back(item);
        }
        OptionsManager::manager().setAsanaNameLanguage(0);
        return ProgramsManager::manager().addMyProgramWithName("Remote", items, std::nullopt);
    }
    std::shared_ptr<ProgramController> open(std::shared_ptr<Program> const& program)
    {
        auto root = std::make_shared<UI::ViewController>();
        navigation = std::make_shared<UI::NavigationController>(root);
        UI::Application::shared().setRootViewController(navigation);
        auto controller = ProgramController::create();
        controller->setProgram(program);
        controller->setDataProgram(program);
        controller->reset();
        navigation->pushViewController(controller, false);
        screens.push_back(controller);
        return controller;
    }

    TestSupport::TestServer server;
};

TEST_F(PracticeDownloadTest, FailedFetchShowsTheAlertAndLeaves)
{
    auto c = openWithoutContent();
    ASSERT_TRUE(c->currentTask()) << "the slot's files are fetched behind the overlay";
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20));
    EXPECT_EQ(alert()->tag(), ProgramController::DownloadFailedTag);
    // The server has none of the slot's files: it answered, so the connection is not to blame.
    EXPECT_EQ(alert()->title(), englishText("ContentServerErrorAlertTitle"));
    UI::TestDriver driver;
    ASSERT_TRUE(driver.answerAlertIndex(0));
    Foundation::RunLoop::main().runUntil([&] { return navigation->topViewController() != c.get(); }, 5);
    EXPECT_NE(navigation->topViewController(), c.get());
    EXPECT_EQ(c->state(), ProgramController::NotStarted);
}

TEST_F(PracticeDownloadTest, AFetchThatCannotBeSavedHereSaysSoInsteadOfBlamingTheConnection)
{
    // Every file is on the server, but none can be put in place: where they go is a file.
    EditItem item;
    item.setAsana(AsanasManager::manager().asanaWithIdentifier(std::string("1")));
    item.setDuration(30);
    OptionsManager::manager().setAsanaNameLanguage(0);
    auto program = ProgramsManager::manager().addMyProgramWithName("Same poses", { item }, std::nullopt);
    auto pose = ProgramsManager::manager().sortedPosesForProgram(program).front();
    auto contentFolder = Foundation::Paths::join(Foundation::Paths::caches(), "content.bundle");
    for (auto const& content : DownloadManager::manager().contentForPose(pose, program)) {
        ASSERT_TRUE(content->localPath().starts_with(contentFolder + "/")) << content->localPath();
        server.serveFile(content->serverPath().substr(server.url("").size()), TestSupport::contentFile(content->localPath(), "data"));
    }
    Foundation::FileSystem::remove(contentFolder);
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(contentFolder, std::string_view("in the way")));
    auto c = openWithoutContent();
    ASSERT_TRUE(c->currentTask());
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20));
    EXPECT_EQ(alert()->tag(), ProgramController::DownloadFailedTag);
    // The disk has room: the alert says the file could not be saved, not that the disk is full.
    EXPECT_EQ(alert()->title(), englishText("ContentNotWrittenAlertTitle"));
}

// A later pose's file that the disk has no room for: the fetch of the program's content beside the
// practice fails without a word, and the practice begins; the pose that lacks its files fetches them
// in the foreground when it comes up, and that fetch tells the disk full and leaves the screen.
TEST_F(PracticeDownloadTest, ALaterPoseTheDiskCannotHoldIsToldWhenItComesUp)
{
    auto temporary = Foundation::Paths::tmp();
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(temporary));
    auto findings = TestSupport::SmallDisk::run(temporary, [&](TestSupport::SmallDisk::Findings& found) {
        auto program = programOf({ "1", "2" });
        auto poses = ProgramsManager::manager().sortedPosesForProgram(program);
        auto& downloads = DownloadManager::manager();
        // The first pose's files are here; the second's are on the server, and the partial files
        // they are fetched into have no room.
        for (auto const& content : downloads.contentForPose(poses[0], program)) {
            Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(content->localPath()));
            Foundation::FileSystem::writeFileAtomically(content->localPath(), TestSupport::contentFile(content->localPath(), "here"));
        }
        for (auto const& content : downloads.contentForPose(poses[1], program))
            server.serveFile(content->serverPath().substr(server.url("").size()), TestSupport::contentFile(content->localPath(), "there"));
        found.expect(downloads.contentForPose(poses[0], program).empty(), "the first pose lacks nothing");
        found.expect(TestSupport::SmallDisk::fill(temporary), "the disk is filled");
        auto c = open(program);
        found.expect(!c->currentTask(), "nothing is fetched behind the overlay");
        found.expect(Foundation::RunLoop::main().runUntil([&] { return downloads.allTasks().empty(); }, 20),
            "the content beside the practice is done with");
        found.expect(alert() == nullptr, "the fetch beside the practice says nothing");
        if (alert())
            return;
        c->debugNextButtonTouched();
        found.expect(c->currentTask() != nullptr, "the second pose's files are fetched behind the overlay");
        found.expect(Foundation::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20), "an alert");
        if (!alert())
            return;
        found.expect(alert()->tag() == ProgramController::DownloadFailedTag, "the failed fetch's alert");
        found.expect(alert()->title() == englishText("ContentNotSavedAlertTitle"), "the disk full: " + alert()->title());
        UI::TestDriver driver;
        driver.answerAlertIndex(0);
        Foundation::RunLoop::main().runUntil([&] { return navigation->topViewController() != c.get(); }, 5);
        found.expect(navigation->topViewController() != c.get(), "the screen is left");
        TestSupport::SmallDisk::empty(temporary);
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

TEST_F(PracticeDownloadTest, CancelAtTheFirstSlotAsksAndLeaves)
{
    auto c = openWithoutContent();
    ASSERT_TRUE(c->currentTask());
    c->didTouchCancelButtonInLoadingView(*c->loadingView());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), ProgramController::CancelledTag);
    EXPECT_EQ(alert()->title(), englishText("LoadViewCancelAlertTitle"));
    UI::TestDriver driver;
    ASSERT_TRUE(driver.answerAlertIndex(0));
    Foundation::RunLoop::main().runUntil([&] { return navigation->topViewController() != c.get(); }, 5);
    EXPECT_NE(navigation->topViewController(), c.get());
}

}
