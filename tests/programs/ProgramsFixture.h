/*
 * Gives the program tests a common ground: a set of services that writes down what the screens ask
 * for, and a test base that installs it and creates programs. A screen under test calls the
 * installed services; each recorded call is added to one list in order, and the test reads that
 * list or the remembered arguments afterwards. The services must be installed before the content
 * source is set up, and they are removed again only after the navigation and the application have
 * been reset. Programs are made through the shared manager, so they exist there as well as in the
 * pointer a test receives.
 */
#pragma once

#include "ProgramsPlaceholderController.h"

#include <content/viewers/ViewersFixture.h>

#include <Asana.h>
#include <EditItem.h>
#include <Program.h>
#include <ProgramLog.h>
#include <download/DownloadManager.h>
#include <loading/ManagersContentSource.h>
#include <programs/ProgramsServices.h>
#include <ui/NavigationController.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ProgramsTest {

// The library's services as its tests use them: every call is recorded in order, as "name" or
// "name: argument"; the screens of other parts open as placeholders with their titles; the practice
// screen also remembers what it was given; the rewards answer what the test sets.
class RecordingServices : public ProgramsServices {
public:
    // Both programs are kept as pointers besides the text in the list, so a test can check for the
    // very object and not just its name. A missing program is written as "null".
    std::shared_ptr<UI::ViewController> makePracticeScreen(std::shared_ptr<Program> const& entry,
        std::shared_ptr<Program> const& programToPlay) override
    {
        ++practiceScreens;
        lastEntry = entry;
        lastProgramToPlay = programToPlay;
        record("makePracticeScreen: " + (entry ? entry->localizedName() : std::string("null")) + " / "
            + (programToPlay ? programToPlay->localizedName() : std::string("null")));
        return std::make_shared<ProgramsPlaceholderController>("Practice");
    }
    std::shared_ptr<UI::ViewController> makeQuickRecipes() override
    {
        // The call is recorded first and then passed to the base class, so this screen and the one
        // for fast mode are the real ones while the other screens are placeholders.
        record("makeQuickRecipes");
        return ProgramsServices::makeQuickRecipes();
    }
    std::shared_ptr<UI::ViewController> makePersonalTeacher() override
    {
        record("makePersonalTeacher");
        return std::make_shared<ProgramsPlaceholderController>("Personal teacher");
    }
    std::shared_ptr<UI::ViewController> makeFastMode() override
    {
        record("makeFastMode");
        return ProgramsServices::makeFastMode();
    }
    std::shared_ptr<UI::ViewController> makeGetBonus() override
    {
        record("makeGetBonus");
        return std::make_shared<ProgramsPlaceholderController>("Get bonus");
    }
    // Questions such as this one are answered without being recorded, so they do not show up among
    // the calls.
    bool facebookInvitesEnough() override { return standInInvitesEnough; }
    void updateBonusPrograms() override { record("updateBonusPrograms"); }
    void updateBonusTracks() override { record("updateBonusTracks"); }
    std::string likeBonusTrackName() override { return "Sunrise Song"; }
    void logEvent(std::string const& event) override { record("logEvent: " + event); }
    std::string archiveForProgram(std::shared_ptr<Program> const& program) override
    {
        record("archiveForProgram: " + (program ? program->name().value_or(std::string()) : std::string("null")));
        // Both archive calls answer with an empty path, so no file is made; only the request can
        // be checked.
        return {};
    }
    std::string archiveForAsana(std::shared_ptr<Asana> const& asana) override
    {
        record("archiveForAsana: " + (asana ? asana->identifier().value_or(std::string()) : std::string("null")));
        return {};
    }
    void cleanSharedFiles() override { record("cleanSharedFiles"); }
    void postToTimelineProgramCreate(std::shared_ptr<Program> const& program) override
    {
        record("postToTimelineProgramCreate: " + (program ? program->name().value_or(std::string()) : std::string("null")));
    }

    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Compares the whole text, argument included: "logEvent" alone does not find "logEvent:
    // something".
    bool wasCalled(std::string const& call) const { return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end(); }

    int practiceScreens { 0 };
    std::shared_ptr<Program> lastEntry;
    std::shared_ptr<Program> lastProgramToPlay;
    // What the rewards client answers.
    bool standInInvitesEnough { false };

protected:
    void record(std::string call) { m_calls.push_back(std::move(call)); }

private:
    std::vector<std::string> m_calls;
};

class ProgramsTestBase : public ViewersTest::ViewersTestBase {
protected:
    void SetUp() override
    {
        ViewersTestBase::SetUp();
        // The test keeps its own pointer to the object it installs, which is how it reads the
        // calls later.
        services = std::make_shared<RecordingServices>();
        ProgramsServices::install(services);
        installContentSource();
    }
    void TearDown() override
    {
        // Takes things down from the outside in: the screens and the application go while the
        // services are still installed, and the services go before the base class cleans up.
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
        // Stops at the shorter of the two lists, and at once when there are no asanas. With more
        // lengths than asanas the program gets fewer items than asked for.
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
        // A function that returns a value cannot use the ASSERT macros, so the failure is noted
        // here and the early return keeps the index within the catalogue.
        EXPECT_GT(catalogue.size(), index);
        if (catalogue.size() <= index)
            return nullptr;
        ProgramsManager::manager().addMyProgramWithQuickReceiptProgram(catalogue[index]);
        // The copy is found under the identifier of its ready-made original, since the call that
        // adds it is not used for a result.
        auto copy = ProgramsManager::manager().userProgramWithId(catalogue[index]->identifier().value_or(-1));
        EXPECT_TRUE(copy);
        return copy;
    }

    void saveScreenshot(std::string const& name)
    {
        // Gives running animations a second to end, so the picture shows the screen at rest.
        driver.wait(1);
        EXPECT_TRUE(driver.savePNG(screenshotPath(name)));
    }

    std::shared_ptr<RecordingServices> services;
    // Stays empty unless a test creates one; the base class releases it either way.
    std::shared_ptr<UI::NavigationController> navigation;
};

}
