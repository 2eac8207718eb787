/*
 * Turns a command line into one run of the application and an exit code. Options are parsed first,
 * so a bad one returns 2 before the run loop or the application is touched. The main run loop is
 * then reset, the application set up and its root screen made, and one of four endings follows:
 * headless, a script in a window, a lone screenshot in a window, or the interactive loop. The
 * first three return by themselves, so --quit-after has an effect in the last one alone.
 */
#include "ApplicationRunner.h"

#include "ScriptRunner.h"
#include "WindowHost.h"

#include <ui/Application.h>
#include <ui/TestDriver.h>

#include <foundation/RunLoop.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace Render {

int runApplication(RootFactory const& factory, int argc, char** argv)
{
    bool headless = false;
    std::string script, screenshot;
    // Negative means no time limit; 0 is a real value and passes the test before the loop runs.
    double quitAfter = -1;
    auto orientation = UI::InterfaceOrientation::LandscapeLeft;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the following argument as the option's value and moves i past it, so the loop does
        // not read it as an option: with "--script a.txt", i goes from 1 to 2 and the loop resumes
        // at 3. False when the line ends first.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--script") {
            if (!next(script)) {
                std::fprintf(stderr, "--script needs a file\n");
                return 2;
            }
        } else if (arg == "--screenshot") {
            if (!next(screenshot)) {
                std::fprintf(stderr, "--screenshot needs a path\n");
                return 2;
            }
        } else if (arg == "--portrait") {
            orientation = UI::InterfaceOrientation::Portrait;
        } else if (arg == "--landscape") {
            orientation = UI::InterfaceOrientation::LandscapeLeft;
        } else if (arg == "--quit-after") {
            std::string value;
            if (!next(value)) {
                std::fprintf(stderr, "--quit-after needs seconds\n");
                return 2;
            }
            quitAfter = std::atof(value.c_str());
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }

    if (headless)
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    else
        Foundation::RunLoop::resetMain();
    UI::Application::reset(orientation);
    auto& app = UI::Application::shared();
    // The desktop's keyboard types, headless as in the window: scripts see what a user sees.
    app.setPhysicalKeyboard(true);
    // An empty factory gives a null root, since calling an empty std::function would throw.
    app.setRootViewController(factory ? factory() : nullptr);
    auto& loop = Foundation::RunLoop::main();
    UI::TestDriver driver;

    if (headless) {
        loop.drain();
        int code = 0;
        if (!script.empty()) {
            ScriptRunner runner(driver);
            auto result = runner.runFile(script);
            if (!result.ok) {
                std::fprintf(stderr, "script line %d: %s\n", result.line, result.error.c_str());
                code = 1;
            }
        }
        // Tried even when the script failed, so the picture shows the state the script stopped in.
        if (!screenshot.empty() && !driver.savePNG(screenshot)) {
            std::fprintf(stderr, "cannot write %s\n", screenshot.c_str());
            code = 1;
        }
        app.setRootViewController(nullptr);
        return code;
    }

    WindowHost host(app);
    if (!host.open()) {
        std::fprintf(stderr, "cannot open a window: %s\n", host.lastError().c_str());
        return 1;
    }
    int code = 0;
    if (!script.empty()) {
        ScriptRunner runner(driver);
        auto result = runner.runFile(script);
        if (!result.ok) {
            std::fprintf(stderr, "script line %d: %s\n", result.line, result.error.c_str());
            code = 1;
        }
        host.redraw();
        if (!screenshot.empty())
            host.saveScreenshot(screenshot);
        return code;
    }
    if (!screenshot.empty()) {
        host.step(0);
        host.redraw();
        return host.saveScreenshot(screenshot) ? 0 : 1;
    }
    // The reference to host holds during run(), as host lives until this function returns.
    if (quitAfter >= 0)
        loop.performAfterDelay(quitAfter, [&host] { host.quit(); });
    host.run();
    app.setRootViewController(nullptr);
    return code;
}

}
