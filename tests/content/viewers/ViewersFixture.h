/*
 * Brings the main run loop, the application and the image cache to a known state around each
 * viewer test, then signs a user in. The loop is replaced before the managers start and again
 * after they stop, with the application reset inside that span. The static helpers make the files
 * a test needs: a path for its screenshots and a flat PNG rendered from a plain view.
 */
#pragma once

#include <content/managers/ManagersFixture.h>

#include <foundation/RunLoop.h>
#include <render/Renderer.h>
#include <ui/Application.h>
#include <ui/TestDriver.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <filesystem>

namespace ViewersTest {

// The managers' temporary home and bundle, a fresh application on a virtual clock, and a user.
class ViewersTestBase : public ManagersTest::ManagersTestBase {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        ManagersTestBase::SetUp();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        UI::Image::clearCache();
        login();
    }
    void TearDown() override
    {
        UI::Application::reset();
        ManagersTestBase::TearDown();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }

    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        // Falls back to the system's temporary directory when the variable is unset, so a run
        // outside the build still gets a folder.
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    // A picture file of one colour.
    static void writePicture(std::string const& path, int width, int height, UI::Color color)
    {
        Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
        UI::View swatch(UI::Rect { 0, 0, double(width), double(height) });
        swatch.setBackgroundColor(color);
        auto image = Render::renderView(swatch);
        // A failed assertion here leaves this helper, not the calling test, which runs on without
        // its picture.
        ASSERT_TRUE(image && image->writePNG(path));
    }

    UI::TestDriver driver;
};

}
