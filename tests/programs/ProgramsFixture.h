#pragma once

#include <content/viewers/ViewersFixture.h>

#include <EditItem.h>
#include <Program.h>
#include <ProgramLog.h>
#include <download/DownloadManager.h>
#include <loading/ManagersContentSource.h>
#include <programs/ProgramsServices.h>
#include <ui/NavigationController.h>

#include <memory>
#include <string>
#include <vector>

namespace ProgramsTest {

// The services stand-in that also remembers what the practice screen was given.
class RecordingServices : public ProgramsServices {
public:
    std::shared_ptr<UI::ViewController> makePracticeScreen(std::shared_ptr<Program> const& entry,
        std::shared_ptr<Program> const& programToPlay) override
    {
        ++practiceScreens;
        lastEntry = entry;
        lastProgramToPlay = programToPlay;
        return ProgramsServices::makePracticeScreen(entry, programToPlay);
    }
    int practiceScreens { 0 };
    std::shared_ptr<Program> lastEntry;
    std::shared_ptr<Program> lastProgramToPlay;
};

class ProgramsTestBase : public ViewersTest::ViewersTestBase {
protected:
    void SetUp() override
    {
        ViewersTestBase::SetUp();
        services = std::make_shared<RecordingServices>();
        ProgramsServices::install(services);
        installContentSource();
    }
    void TearDown() override
    {
        navigation.reset();
        UI::Application::reset();
        DownloadManager::update();
        ProgramsServices::install(nullptr);
        services.reset();
        ViewersTestBase::TearDown();
    }

    // A user program of the first catalogue asanas, one per length.
    std::shared_ptr<Program> addOwnProgram(std::string const& name, std::vector<int64_t> const& durations)
    {
        auto asanas = AsanasManager::manager().asanasWithLevel(5, 0);
        std::vector<EditItem> items;
        for (size_t i = 0; i < durations.size() && asanas && i < asanas->size(); ++i) {
            EditItem item;
            item.setAsana((*asanas)[i]);
            item.setDuration(durations[i]);
            items.push_back(item);
        }
        return ProgramsManager::manager().addMyProgramWithName(name, items, std::nullopt);
    }

    // The user's copy of the n-th ready-made program.
    std::shared_ptr<Program> addReadyMade(size_t index)
    {
        auto catalogue = ProgramsManager::manager().quickReceiptPrograms();
        EXPECT_GT(catalogue.size(), index);
        if (catalogue.size() <= index)
            return nullptr;
        ProgramsManager::manager().addMyProgramWithQuickReceiptProgram(catalogue[index]);
        auto copy = ProgramsManager::manager().userProgramWithId(catalogue[index]->identifier().value_or(-1));
        EXPECT_TRUE(copy);
        return copy;
    }

    void saveScreenshot(std::string const& name)
    {
        driver.wait(1);
        EXPECT_TRUE(driver.savePNG(screenshotPath(name)));
    }

    std::shared_ptr<RecordingServices> services;
    std::shared_ptr<UI::NavigationController> navigation;
};

}
