#pragma once

#include <string>

namespace UI {

// What the application object tells the application about its life: the launch, each time it
// becomes active (right after the launch and at every return to the foreground), leaving the
// foreground and the end of the run. Every method is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunchingWithOptions() { return true; }
    virtual void applicationDidBecomeActive() { }
    virtual void applicationDidEnterBackground() { }
    virtual void applicationWillTerminate() { }
};

}
