/*
 * Gives UI tests a known starting state and a few helpers. UITest replaces the main run loop, the
 * notification observers and the shared application before and after each test, so nothing set on
 * them carries over. ScreenTest builds on that by installing a controller and exposing its view. A
 * fixture that overrides SetUp must call the base version first, or the reset would discard what
 * it had installed.
 */
#pragma once

#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/TestDriver.h>
#include <ui/ViewController.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

// Every UI test starts from a fresh application object on a virtual clock.
class UITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    }
    void TearDown() override
    {
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
    }

    // Creates the directory when needed, falling back to the system's temporary one if the
    // variable is unset; the file itself is left to the caller.
    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    static bool near(UI::Color const& a, UI::Color const& b, double tolerance = 0.02)
    {
        return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance
            && std::abs(a.alpha - b.alpha) <= tolerance;
    }

    UI::TestDriver driver;
};

// A UI test whose window shows one plain screen, `root`, to put views on.
class ScreenTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        controller = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(controller);
        root = controller->view().get();
    }
    std::shared_ptr<UI::ViewController> controller;
    // Borrowed from `controller`, which must stay alive while this is used.
    UI::View* root { nullptr };
};
