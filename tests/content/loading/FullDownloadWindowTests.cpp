// The full content download in the desktop window: its files come one after another as fast as they
// arrive, not one a frame, and the window shows the progress as it goes. The window's loop is
// turned as the executable turns it, on a clock of the test's own that moves a millisecond a step, so
// the frames drawn are counted against the clock, whatever the machine's speed.

#include "LoadingFixture.h"

#include <loading/DownloadViewController.h>
#include <support/ContentFiles.h>
#include <support/PrivateDisplay.h>

#include <foundation/Formatter.h>
#include <render/WindowHost.h>
#include <ui/AlertView.h>
#include <ui/NavigationController.h>
#include <ui/TestDriver.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

class FullDownloadWindowTest : public LoadingTest {
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        display = std::make_unique<TestSupport::PrivateDisplay>(1280, 1024);
        if (!display->isRunning())
            GTEST_SKIP() << "no X server of its own";
        Foundation::RunLoop::resetMain(clock);
        UI::Application::reset(UI::InterfaceOrientation::Portrait);
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        screen = std::make_shared<DownloadViewController>();
        navigation->pushViewController(screen, false);
        host = std::make_unique<Render::WindowHost>();
        if (!host->open("Zelvo download"))
            GTEST_SKIP() << "no window: " << host->lastError();
    }
    void TearDown() override
    {
        host.reset();
        screen.reset();
        navigation.reset();
        UI::Application::shared().setRootViewController(nullptr);
        display.reset();
        LoadingTest::TearDown();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }

    // A step of the window's loop, a millisecond of the clock.
    void step()
    {
        host->step(0.01);
        clock->set(clock->now() + 0.001);
    }
    static UI::AlertView* alert()
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    std::shared_ptr<Foundation::VirtualClock> clock = std::make_shared<Foundation::VirtualClock>();
    std::unique_ptr<TestSupport::PrivateDisplay> display;
    std::shared_ptr<UI::NavigationController> navigation;
    std::shared_ptr<DownloadViewController> screen;
    std::unique_ptr<Render::WindowHost> host;
    UI::TestDriver driver;
};

TEST_F(FullDownloadWindowTest, FilesComeBetweenFramesFromAFolderAndOverHTTP)
{
    constexpr int Files = 60;
    for (bool http : { false, true }) {
        SCOPED_TRACE(http ? "over HTTP" : "from a local folder");
        std::string folder = home + "/server-" + std::to_string(http);
        setContentBase(http ? server.url("/zelvo") : "file://" + folder);
        // Pictures and voices, each checked on a worker as it arrives, as the catalogue's are.
        std::vector<std::shared_ptr<DownloadItem>> items;
        std::map<std::string, std::string> expected;
        for (int i = 0; i < Files; ++i) {
            std::string name = std::string(http ? "http" : "local") + "/file" + std::to_string(i) + (i % 2 ? ".mp3" : ".png");
            std::string content = TestSupport::contentFile(name, "content " + std::to_string(i) + std::string(size_t(i) * 97, 'x'));
            std::string local = localPath(name);
            if (http) {
                items.push_back(servedItem(name, content));
            } else {
                Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(folder + "/" + name));
                ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(folder + "/" + name, std::string_view(content)));
                items.push_back(DownloadItem::ItemWithLocalPath(local, "file://" + folder + "/" + name));
            }
            expected[local] = content;
        }
        for (int i = 0; i < 20; ++i)
            step();
        clock->set(clock->now() + 1);
        step();
        uint64_t before = host->framesShown();
        double start = clock->now();
        screen->startDownload(items);
        ASSERT_TRUE(manager().backgroundTaskInProgress());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int steps = 0;
        while (!alert() && std::chrono::steady_clock::now() < deadline) {
            step();
            ++steps;
        }
        ASSERT_TRUE(alert());
        ASSERT_EQ(alert()->tag(), DownloadViewController::AllLoadedAlert) << alert()->title() << " " << alert()->message();
        uint64_t frames = host->framesShown() - before;
        double due = (clock->now() - start) / host->frameInterval();
        // At most a frame each interval of the clock, whatever the number of files and of the turns
        // they took; a frame a turn was one a file or more. A local folder's files come in a few
        // steps: only the checks on their workers are waited for.
        EXPECT_LE(double(frames), due + 2) << steps << " steps";
        if (!http) {
            EXPECT_LT(frames, uint64_t(Files / 4)) << steps << " steps";
        }
        for (auto const& [path, content] : expected)
            EXPECT_TRUE(read(path) == content) << path;
        // The end is drawn once its frame is due.
        uint64_t shown = host->framesShown();
        clock->set(clock->now() + host->frameInterval());
        step();
        EXPECT_GT(host->framesShown(), shown);
        ASSERT_TRUE(alert());
        ASSERT_TRUE(driver.answerAlert(localized("OkButtonTitle")));
        // The screen leaves after the final alert; the next round shows it again.
        for (int i = 0; i < 50; ++i) {
            clock->set(clock->now() + 0.01);
            step();
        }
        screen = std::make_shared<DownloadViewController>();
        navigation->pushViewController(screen, false);
    }
}

}
