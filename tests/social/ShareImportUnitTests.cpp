// An import is one unit: its file is read and its media made on a worker while the run loop goes
// on (with progress for a long one), then everything is stored together; a store that fails, a
// full disk or an application that stops halfway leave nothing stored, and a file that stopped the
// application is tried once more, never in a loop.
#include "ShareFixture.h"

#include <social/ImportProgressView.h>
#include <ImportUnit.h>
#include <media/AudioPlayer.h>
#include <media/AudioRecorder.h>
#include <media/Backend.h>
#include <media/MoviePlayer.h>
#include <foundation/DateSource.h>
#include <foundation/StoredList.h>
#include <support/CraftedList.h>
#include <support/FreshCopy.h>
#include <support/RefusingStore.h>
#include <ui/TestDriver.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <support/EnglishText.h>

using namespace ShareTest;

namespace {

// The media backend the import's worker reads lengths through: each reading waits at a gate the
// test opens, or ends the process as a stopped application would.
class GatedBackend final : public Media::Backend {
public:
    char const* name() const override { return "gated"; }
    std::unique_ptr<Media::AudioPlayer> makeAudioPlayer(std::string const&) override { return nullptr; }
    std::unique_ptr<Media::MoviePlayer> makeMoviePlayer(std::string const&) override { return nullptr; }
    std::unique_ptr<Media::AudioRecorder> makeAudioRecorder(std::string const&, Media::RecordingSettings const&) override { return nullptr; }
    std::optional<Media::MediaInfo> info(std::string const&) override
    {
        if (m_stopsTheApplication)
            _exit(0);
        std::unique_lock lock(m_mutex);
        ++m_readings;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        Media::MediaInfo info;
        info.duration = 12;
        info.hasAudio = true;
        return info;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void waitForReading()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_readings > 0; });
    }
    void stopTheApplication() { m_stopsTheApplication = true; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_readings { 0 };
    bool m_open { false };
    bool m_stopsTheApplication { false };
};

class ShareImportUnitTest : public ShareTestBase {
protected:
    void TearDown() override
    {
        if (gate)
            gate->open();
        ShareTestBase::TearDown();
    }

    // Anna's program of three own asanas (photo, voice and film each) as a shared file.
    std::string sharedProgram()
    {
        login("Anna");
        auto crow = ownAsana("Crow");
        crowId = *crow->identifier();
        auto tree = ownAsana("Tree");
        auto boat = ownAsana("Boat");
        auto shared = program("Balance", { { crow, 30 }, { tree, 40 }, { boat, 50 }, { catalogueAsana(), 20 } });
        programUUID = *shared->uuid();
        auto archive = ShareManager::archiveForProgram(shared);
        EXPECT_FALSE(archive.empty());
        auto kept = Paths::join(home.path(), "Balance.qjw");
        EXPECT_TRUE(FileSystem::copyFile(archive, kept));
        return kept;
    }

    size_t ownAsanaCount()
    {
        size_t count = 0;
        for (auto const& asana : AsanasManager::manager().asanas())
            count += asana->isOwnAsana();
        return count;
    }
    bool nothingStored(std::string const& user)
    {
        return ownAsanaCount() == 0 && ProgramsManager::manager().myPrograms().empty() && FileSystem::list(ownAsanaFolder(user)).empty()
            && !FileSystem::exists(ImportUnit::journalPath());
    }
    bool everythingStored()
    {
        auto program = ProgramsManager::manager().ownProgramWithUUID(programUUID);
        return ownAsanaCount() == 3 && program && ProgramsManager::manager().sortedPosesForProgram(program).size() == 4;
    }
    std::shared_ptr<GatedBackend> installGate()
    {
        gate = std::make_shared<GatedBackend>();
        Media::Backend::install(gate);
        return gate;
    }

    std::string programUUID;
    std::string crowId;
    std::shared_ptr<GatedBackend> gate;
};

TEST_F(ShareImportUnitTest, TheRunLoopGoesOnWhileTheWorkerPreparesAndShowsHowFarItIs)
{
    Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    auto file = sharedProgram();
    auto boris = login("Boris");
    auto& gate = *installGate();

    ShareManager::addContentFromArchiveWithPath(receive(file), false);
    gate.waitForReading();
    bool turned = false;
    Foundation::RunLoop::main().performLater([&] { turned = true; });
    Foundation::RunLoop::main().drain();
    EXPECT_TRUE(turned) << "the window's run loop is not held by the import";
    EXPECT_TRUE(ShareManager::isImporting());
    EXPECT_TRUE(nothingStored(boris)) << "nothing is stored before everything is ready";

    UI::TestDriver driver;
    EXPECT_EQ(driver.findByClass("ImportProgressView"), nullptr) << "a short import shows nothing";
    Foundation::RunLoop::main().advance(ShareManager::ProgressDelay + ShareManager::ProgressInterval);
    auto* progress = dynamic_cast<ImportProgressView*>(driver.findByClass("ImportProgressView"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->countLabel().text(), Foundation::Formatter::format(Foundation::Strings::localized("SharedFileImportingProgress"), 0, 3));
    EXPECT_NE(progress->titleLabel().text().find("Program.qjw"), std::string::npos);

    gate.open();
    finishImports();
    EXPECT_TRUE(everythingStored());
    EXPECT_EQ(AsanasManager::manager().asanaWithIdentifier(crowId)->duration(), 12) << "lengths read on the worker";
    EXPECT_EQ(driver.findByClass("ImportProgressView"), nullptr);
    EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alertTitles());
}

TEST_F(ShareImportUnitTest, AnImportReadForOneUserIsNotStoredForTheNext)
{
    auto file = sharedProgram();
    auto boris = login("Boris");
    auto received = receive(file);
    auto& gate = *installGate();
    ShareManager::addContentFromArchiveWithPath(received, false);
    gate.waitForReading();
    auto carla = login("Carla");
    gate.open();
    finishImports();
    EXPECT_TRUE(nothingStored(carla));
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(FileSystem::isFile(received)) << "the file waits to be offered again";
    switchTo(boris);
    EXPECT_TRUE(nothingStored(boris));
}

TEST_F(ShareImportUnitTest, AProgramThatCannotBeStoredTakesItsAsanasWithIt)
{
    auto file = sharedProgram();
    auto boris = login("Boris");
    auto received = receive(file);
    auto programs = Paths::join(userFolder(boris), "Programs.sqlite");
    ASSERT_TRUE(ProgramsManager::manager().myPrograms().empty());
    ASSERT_TRUE(TestSupport::refuseWrites(programs));

    import(received);
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { englishText("ProgramSaveFailedAlert") }));
    EXPECT_TRUE(nothingStored(boris)) << "the sentence is true: nothing was changed";
    EXPECT_TRUE(FileSystem::isFile(received)) << "the file waits for another try";
    dismissAlerts();

    ASSERT_TRUE(TestSupport::allowWrites(programs));
    ProgramsManager::update();
    import(received);
    EXPECT_TRUE(everythingStored());
    EXPECT_FALSE(FileSystem::exists(received));
}

// The import against a real full disk: a small file system that a fresh copy of the test mounts in a
// namespace of its own, filled to a range of free room, so that unpacking, holding room, the
// asanas' save and the program's save each run out in turn. Whatever room is left, the file is
// stored whole or not at all, and a refusal says so. Skipped where no file system can be mounted.
TEST_F(ShareImportUnitTest, AFullDiskLeavesTheFileWholeOrNotAtAll)
{
    auto file = sharedProgram();
    auto mountPoint = Paths::join(home.path(), "small-disk");
    ASSERT_TRUE(FileSystem::createDirectories(mountPoint));
    finishImports();

    if (TestSupport::FreshCopy::inCopy()) {
        std::ofstream out(TestSupport::FreshCopy::reportPath());
        if (!TestSupport::FreshCopy::ownsMounts()) {
            out << "not mounted\n";
            GTEST_SKIP();
        }
        int failures = 0, refusedRooms = 0;
        for (uint64_t room : { 16, 96, 256, 384, 392, 400, 408, 416, 424, 512 }) {
            if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=2m") != 0) {
                out << "not mounted\n";
                GTEST_SKIP();
            }
            ProgramsManager::update();
            AsanasManager::update();
            OptionsManager::update();
            Foundation::Paths::setHome(mountPoint);
            auto user = login("Boris");
            bool ready = ProgramsManager::manager().myPrograms().empty() && ownAsanaCount() == 0;
            UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
            auto received = receive(file);
            struct statvfs disk {};
            statvfs(mountPoint.c_str(), &disk);
            uint64_t free = uint64_t(disk.f_bavail) * disk.f_bsize;
            auto filler = Paths::join(mountPoint, "filler");
            if (ready && free > room * 1024)
                std::ofstream(filler) << std::string(size_t(free - room * 1024), 'f');
            import(received);
            auto program = ProgramsManager::manager().ownProgramWithUUID(programUUID);
            size_t asanas = ownAsanaCount();
            bool whole = program && asanas == 3;
            bool none = !program && asanas == 0 && FileSystem::list(ownAsanaFolder(user)).empty();
            out << room << " KB free: " << (whole ? "stored" : none ? "nothing stored" : "HALF STORED") << ", alerts "
                << ::testing::PrintToString(alertTitles()) << "\n";
            for (auto const& line : logLines) {
                if (line.find("error") != std::string::npos)
                    out << "   " << line << "\n";
            }
            logLines.clear();
            failures += !(whole || none) || (none && alerts().empty());
            refusedRooms += none;
            ProgramsManager::update();
            AsanasManager::update();
            OptionsManager::update();
            UI::Application::reset();
            umount2(mountPoint.c_str(), MNT_DETACH);
        }
        out << "refused at " << refusedRooms << " sizes\n" << (failures == 0 && refusedRooms > 0 ? "passed" : "failed") << "\n";
        GTEST_SKIP();
    }
    auto copy = TestSupport::FreshCopy::run();
    ASSERT_TRUE(copy.report) << TestSupport::FreshCopy::describe(copy.status);
    auto const& outcome = *copy.report;
    if (outcome.starts_with("not mounted\n"))
        GTEST_SKIP() << "no file system can be mounted here";
    RecordProperty("outcome", outcome);
    EXPECT_TRUE(outcome.ends_with("sizes\npassed\n")) << outcome;
}

// The record of import attempts stored as the 59-byte list whose count wraps: it is set aside, said
// once, and the received file imports.
TEST_F(ShareImportUnitTest, ADamagedRecordOfAttemptsIsSetAsideAndTheImportGoesOn)
{
    Foundation::DateSource::setFixed(Foundation::Date { 1700000000.0 });
    auto file = sharedProgram();
    login("Boris");
    auto received = receive(file);
    auto attempts = Paths::join(ShareManager::shareFolderPath(), ".ImportAttempts.plist");
    ASSERT_TRUE(FileSystem::writeFileAtomically(attempts, std::string_view(TestSupport::wrappingCountList())));
    logLines.clear();
    import(received);
    EXPECT_TRUE(everythingStored());
    EXPECT_FALSE(FileSystem::exists(received));
    auto aside = Paths::join(ShareManager::shareFolderPath(), Foundation::StoredList::asideName(".ImportAttempts.plist", Foundation::Date::now()));
    EXPECT_EQ(FileSystem::readText(aside), TestSupport::wrappingCountList());
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(), [](auto const& line) { return line.find("ImportAttempts") != std::string::npos; }), 1);
    Foundation::DateSource::reset();
}

TEST_F(ShareImportUnitTest, AFileThatStoppedTheApplicationIsTriedOnceMoreThenDropped)
{
    ::testing::FLAGS_gtest_death_test_style = "fast";
    auto file = sharedProgram();
    auto boris = login("Boris");
    auto received = receive(file);
    finishImports();
    auto stopDuringImport = [&] {
        EXPECT_EXIT(
            {
                installGate()->stopTheApplication();
                ShareManager::addContentFromArchiveWithPath(received, false);
                Foundation::RunLoop::main().runUntil([] { return false; }, 30);
                _exit(1);
            },
            ::testing::ExitedWithCode(0), "");
    };

    // Stopped once: nothing is stored, the file waits, and the next start imports it.
    stopDuringImport();
    EXPECT_TRUE(nothingStored(boris));
    EXPECT_TRUE(FileSystem::isFile(received));
    import(received);
    EXPECT_TRUE(everythingStored());
    EXPECT_FALSE(FileSystem::exists(received));

    // A file that stopped it twice is dropped, and the person is told which.
    auto carla = login("Carla");
    received = receive(file);
    stopDuringImport();
    stopDuringImport();
    EXPECT_TRUE(FileSystem::isFile(received));
    import(received);
    EXPECT_EQ(alertTitles(), (std::vector<std::string> {
                                 Foundation::Formatter::format(englishText("SharedFileStoppedAlert"), "Program.qjw") }));
    EXPECT_FALSE(FileSystem::exists(received));
    EXPECT_TRUE(nothingStored(carla));
    // A new file of the same name starts afresh.
    dismissAlerts();
    import(receive(file));
    EXPECT_TRUE(everythingStored());
}

}
