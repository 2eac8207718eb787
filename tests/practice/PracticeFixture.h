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

#include <algorithm>
#include <ctime>

namespace PracticeTest {

using namespace ManagersTest;
using Foundation::FileSystem;

struct Step {
    std::string asana;
    int64_t duration;
    std::optional<int64_t> breathCount {};
};

// A logged-in user on the scripted media backend and the virtual clock, with a recording stand-in for
// the services of other parts, and every content file of the practised programs on the device.
class PracticeTestBase : public ManagersTestBase {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        ManagersTestBase::SetUp();
        UI::Application::reset(UI::InterfaceOrientation::Portrait);
        Foundation::UserDefaults::resetStandard();
        media->setDefaultDuration(2.0);
        services = std::make_shared<PracticeServices>();
        PracticeServices::install(services);
        login();
        installContentSource();
        auto& options = OptionsManager::manager();
        options.setAsanaNameLanguage(2);
        options.setTimerPeriod(0);
        options.setTeacherVoice(true);
        options.profile()->setRelaxPoseEnabled(false);
        options.saveProfile();
    }
    void TearDown() override
    {
        screens.clear();
        UI::Application::reset();
        ZelvoMediaPlayer::reset();
        PracticeServices::install(nullptr);
        DownloadManager::update();
        ManagersTestBase::TearDown();
        Foundation::UserDefaults::resetStandard();
        Foundation::RunLoop::resetMain();
    }

    static void advance(double seconds) { Foundation::RunLoop::main().advance(seconds); }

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
        navigation = std::make_shared<UI::NavigationController>(root);
        UI::Application::shared().setRootViewController(navigation);
        auto controller = ProgramController::create();
        controller->setProgram(program);
        controller->setDataProgram(data ? data : program);
        controller->reset();
        navigation->pushViewController(controller, false);
        advance(0.5);
        screens.push_back(controller);
        return controller;
    }

    static std::string time(ProgramController const& c) { return c.timeLabel().text(); }

    UI::AlertView* alert() const
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    size_t logged(std::string const& line) const { return media->count(line); }

    std::vector<std::shared_ptr<ProgramController>> screens;
    std::shared_ptr<UI::NavigationController> navigation;
    std::shared_ptr<PracticeServices> services;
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
    parts.tm_isdst = -1;
    return Foundation::Date { double(std::mktime(&parts)) };
}

}
