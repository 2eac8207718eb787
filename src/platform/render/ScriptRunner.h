#pragma once

#include <ui/TestDriver.h>

#include <functional>
#include <string>
#include <vector>

namespace Render {

// Runs a plain-text script of steps against the application's window, one step a line:
//   tap "text"          tap the view that shows the text (or is named so: a picture button's
//                       accessibility name)
//   tap #TAG            tap the view with the tag
//   scroll "text"       scroll the view that shows the text into sight, paging through the scroll
//                       views on screen when nothing shows it yet
//   type "text"         type into the first responder
//   paste "text"        put the text on the clipboard and paste it into the first responder, as
//                       Ctrl+V does: one change, which the field takes whole or refuses whole
//   paste               paste what the clipboard holds (a link "Copy link" put there)
//   return              press the keyboard's return key
//   delete N            press the keyboard's delete key N times
//   alert "button"      answer the alert on top
//   sheet "button"      answer the action sheet on top
//   wait N              let N seconds pass on the run loop's clock; network transfers and worker
//                       threads progress in real time meanwhile, and the wait lasts until they end
//   expect "text"       fails unless a view on screen shows the text (an alert shows its title)
//   gone "text"         fails unless no view on screen shows the text
//   expect-clipboard "text"
//                       fails unless the clipboard (the desktop's in a window) holds the text
// These give the text five seconds of the clock and half a minute of real time (both must pass before
// they fail), with the clock running meanwhile, since work that worker threads hand back (a password
// check) lands on the loop in real time, later on a loaded machine.
//   move "text" "text"  drag the reorder grip of the row showing the first text onto the row
//                       showing the second
//   rotate portrait|landscape
//                       turn the tablet as the window's rotation key does; fails when the screen
//                       shown keeps its orientation
//   screenshot PATH     save the window as a PNG
//   dump PATH           save the view tree as text, the layout check's findings marked
//   check               fails when the layout check finds a flaw on the screen shown (a text cut,
//                       a control partly out of reach, two controls overlapping), naming each
//   allow "text"        from here on, the check lets pass the flaws whose description holds the text
//   sound "text"        fails unless a sound file whose path holds the text is playing and its
//                       position moves on within a few seconds (the clock running meanwhile)
// Blank lines and lines starting with '#' are skipped. The first failing step stops the script.
class ScriptRunner {
public:
    struct Result {
        bool ok { true };
        int line { 0 };
        std::string error;
    };

    explicit ScriptRunner(UI::TestDriver& driver) : m_driver(driver) { }

    Result runFile(std::string const& path);
    Result runText(std::string const& text);
    // Told each step as it runs.
    std::function<void(std::string const&)> log;
    // What plays now, for the step "sound": the file and the position of each sound playing.
    struct Sound {
        std::string path;
        double position { 0 };
    };
    std::function<std::vector<Sound>()> sounds;
    // The longest a wait lasts in real time for transfers still running.
    double realWaitLimit { 120 };

private:
    // Runs the loop (real time, and the clock in small steps) until the condition holds; gives up
    // after a few seconds.
    bool patiently(std::function<bool()> const& condition);
    bool runStep(std::string const& line, std::string& error);
    UI::TestDriver& m_driver;
    std::vector<std::string> m_allowed;
};

}
