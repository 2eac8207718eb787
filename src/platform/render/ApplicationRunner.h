#pragma once

#include <ui/ViewController.h>

#include <functional>
#include <memory>

namespace Render {

using RootFactory = std::function<std::shared_ptr<UI::ViewController>()>;

// The main program of the application around its root screen, which the factory makes once the
// application object exists. Command line:
//   --headless              no window; the run loop runs on a virtual clock
//   --script FILE           run a script of steps (see ScriptRunner), then exit
//   --screenshot PATH       save the window as a PNG (at the end of the script, or at once)
//   --portrait, --landscape the starting orientation (landscape by default)
//   --quit-after SECONDS    close the window after that long (window mode)
// Returns the process exit code: 0 on success, 1 when a step fails or no window can be opened,
// 2 for a bad command line.
int runApplication(RootFactory const& factory, int argc, char** argv);

}
