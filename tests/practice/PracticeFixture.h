/*
 * Puts a practice screen under the full control of a test, with time, media, settings and outside
 * services all replaced or reset. SetUp installs a virtual clock and a recording PracticeServices
 * before any screen exists. A test then makes a program with userProgram(), which also puts its
 * content files in place, and opens it with practice() or shownPractice(). From there it taps
 * buttons, moves time with advance() and reads the labels, alert(), the media log or the recorded
 * calls. TearDown releases the screens first and the run loop last.
 */
#pragma once

#include <content/managers/ManagersFixture.h>

#include <Asana.h>
#include <download/DownloadManager.h>
#include <loading/ManagersContentSource.h>
#include <EditItem.h>
#include <Options.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramController.h>
#include <PracticeServices.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>
#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/NavigationController.h>
#include <ui/ViewController.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace PracticeTest {

using namespace ManagersTest;
using Foundation::FileSystem;

// One pose of a test program: the asana's identifier, the seconds and, for breathing poses, the
// number of breaths. Without a number the pose is added with no breath count.
struct Step {
    std::string asana;
    int64_t duration;
    std::optional<int64_t> breathCount {};
};

// The services of other parts as these tests use them: every call is recorded in order, as "name" or
// "name: argument"; the editor and the music chooser are plain screens with their names as titles.
class RecordingPracticeServices : public PracticeServices {
public:
    void postToTimelineProgramStart(std::shared_ptr<Program> const& program) override
    {
        record("postToTimelineProgramStart: " + nameOf(program));
    }
    void postToTimelineProgramFinish(std::shared_ptr<Program> const& program, int duration) override
    {
        record("postToTimelineProgramFinish: " + nameOf(program) + " " + std::to_string(duration));
    }
    void passCheckpoint(std::string const& checkpoint) override { record("passCheckpoint: " + checkpoint); }
    void logEvent(std::string const& event) override { record("logEvent: " + event); }
    // The request is recorded even when there is no text for the key; the answer is then an empty
    // message.
    std::string facebookMessageWithKey(std::string const& key) override
    {
        record("facebookMessageWithKey: " + key);
        auto found = facebookMessages.find(key);
        return found == facebookMessages.end() ? std::string() : found->second;
    }
    std::string twitterMessageWithKey(std::string const& key) override
    {
        record("twitterMessageWithKey: " + key);
        return {};
    }
    void streamPublishWithMessage(std::string const& message, ProgramController&) override { record("streamPublishWithMessage: " + message); }
    void updateWithMessage(std::string const& message, ProgramController&) override { record("updateWithMessage: " + message); }
    std::shared_ptr<UI::ViewController> editProgramController(std::shared_ptr<Program> const& program, ProgramController&) override
    {
        record("editProgramController: " + nameOf(program));
        return placeholder("EditProgramController");
    }
    std::shared_ptr<UI::ViewController> musicController(std::shared_ptr<Program> const& program, ProgramController&) override
    {
        record("musicController: " + nameOf(program));
        return placeholder("MusicController");
    }

    // Refers to the live list, so a reference taken early also shows later calls. Positions in it
    // do not survive a further call or clearCalls().
    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The post texts by key; none unless a test gives them.
    std::map<std::string, std::string> facebookMessages;

private:
    void record(std::string call) { m_calls.push_back(std::move(call)); }
    // A missing program and one without a name are both recorded with no name after the colon, so
    // a test can pass either.
    static std::string nameOf(std::shared_ptr<Program> const& program) { return program ? program->name().value_or("") : std::string(); }
    static std::shared_ptr<UI::ViewController> placeholder(std::string title)
    {
        auto screen = std::make_shared<UI::ViewController>();
        screen->setTitle(std::move(title));
        return screen;
    }

    std::vector<std::string> m_calls;
};

// A logged-in user on the scripted media backend and the virtual clock, with a recording stand-in for
// the services of other parts, and every content file of the practised programs on the device.
class PracticeTestBase : public ManagersTestBase {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before the base set-up, so whatever that schedules already
        // runs on it and nothing waits for real time.
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        ManagersTestBase::SetUp();
        UI::Application::reset(UI::InterfaceOrientation::Portrait);
        Foundation::UserDefaults::resetStandard();
        media->setDefaultDuration(2.0);
        services = std::make_shared<RecordingPracticeServices>();
        PracticeServices::install(services);
        login();
        installContentSource();
        auto& options = OptionsManager::manager();
        // Plain settings under which a slot starts at the tap itself: no relax pose and no waiting
        // for a spoken name. Tests of names, timer signals, muting or the relax pose change these
        // values before they open a practice.
        options.setAsanaNameLanguage(2);
        options.setTimerPeriod(0);
        options.setTeacherVoice(true);
        options.profile()->setRelaxPoseEnabled(false);
        options.saveProfile();
    }
    void TearDown() override
    {
        // The controllers are released while the player, the services and the run loop they work
        // with are still in place. The run loop is replaced at the very end for the same reason.
        screens.clear();
        UI::Application::reset();
        ZelvoMediaPlayer::reset();
        PracticeServices::install(nullptr);
        DownloadManager::update();
        ManagersTestBase::TearDown();
        Foundation::UserDefaults::resetStandard();
        Foundation::RunLoop::resetMain();
    }

    // Runs whatever falls due within that many virtual seconds, so a practice of several minutes
    // takes next to no real time.
    static void advance(double seconds) { Foundation::RunLoop::main().advance(seconds); }

    // The contents are a single byte. The length that a player reports comes from the media
    // backend's script and is tied to the path, so the same file can be given another length by
    // calling this again.
    std::string writeFile(std::string const& path, double seconds = 2.0)
    {
        FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
        FileSystem::writeFileAtomically(path, std::string_view("x"));
        media->setDuration(path, seconds);
        return path;
    }

    // Every missing file of the program's poses and music, as if downloaded.
    void provideContent(std::shared_ptr<Program> const& program)
    {
        auto& downloads = DownloadManager::manager();
        for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program))
            for (auto const& item : downloads.contentForPose(pose, program))
                writeFile(item->localPath());
        for (auto const& item : downloads.contentForPlaylistFromProgram(program))
            writeFile(item->localPath(), 600);
    }

    // Each program is called "Mine", the name that the checks of recorded calls and logs look for.
    // An empty list of steps gives a program without slots. The content is written last with the
    // default lengths, so a test that needs a certain length has to call writeFile() afterwards.
    std::shared_ptr<Program> userProgram(std::vector<Step> const& steps)
    {
        std::vector<EditItem> items;
        for (auto const& step : steps) {
            EditItem item;
            item.setAsana(AsanasManager::manager().asanaWithIdentifier(step.asana));
            item.setDuration(step.duration);
            item.setBreathCount(step.breathCount);
            items.push_back(item);
        }
        auto program = ProgramsManager::manager().addMyProgramWithName("Mine", items, std::nullopt);
        provideContent(program);
        return program;
    }

    // Makes a practice without a window or any appearance events; a test that needs
    // viewWillAppear() calls it itself. A separate data program is passed for a read-only library
    // entry, whose poses come from the catalogue; otherwise the program is its own data.
    std::shared_ptr<ProgramController> practice(std::shared_ptr<Program> const& program, std::shared_ptr<Program> data = nullptr)
    {
        auto controller = ProgramController::create();
        controller->setProgram(program);
        controller->setDataProgram(data ? data : program);
        controller->view();
        controller->reset();
        screens.push_back(controller);
        return controller;
    }

    // The practice pushed on a navigation controller in the window, as the library does.
    std::shared_ptr<ProgramController> shownPractice(std::shared_ptr<Program> const& program, std::shared_ptr<Program> data = nullptr)
    {
        auto root = std::make_shared<UI::ViewController>();
        // Held by the fixture so that a test can look at the top screen and pop it. A second call
        // replaces it, so there is one shown practice at a time.
        navigation = std::make_shared<UI::NavigationController>(root);
        UI::Application::shared().setRootViewController(navigation);
        auto controller = ProgramController::create();
        controller->setProgram(program);
        controller->setDataProgram(data ? data : program);
        controller->reset();
        navigation->pushViewController(controller, false);
        // Half a virtual second passes here, so a test that measures from a starting time has to
        // take it after this call.
        advance(0.5);
        screens.push_back(controller);
        return controller;
    }

    static std::string time(ProgramController const& c) { return c.timeLabel().text(); }

    // The newest visible alert, or null when there is none. The list owns it, so the pointer
    // should be fetched again after a button has been tapped.
    UI::AlertView* alert() const
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    size_t logged(std::string const& line) const { return media->count(line); }

    // Keeps each controller alive until TearDown, even when the test itself has let go of it.
    std::vector<std::shared_ptr<ProgramController>> screens;
    std::shared_ptr<UI::NavigationController> navigation;
    std::shared_ptr<RecordingPracticeServices> services;
};

// A wall-clock date at the given local hour and minute today.
inline Foundation::Date localDate(int hour, int minute)
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    localtime_r(&now, &parts);
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = 0;
    // Leaves it to mktime to find out whether daylight saving applies on that day; a fixed value
    // could move the result by an hour and across the edges that the tests check.
    parts.tm_isdst = -1;
    return Foundation::Date { double(std::mktime(&parts)) };
}

}
