#pragma once

#include <memory>
#include <string>

class Program;

namespace UI {
class ViewController;
}

class ProgramController;

// What the practice screen asks of the screens and services that live elsewhere: the timeline actions,
// the beta-test checkpoints, usage analytics, the program editor, the music chooser and the posting
// forms. The application installs the real ones at start. Without them nothing is posted or logged,
// the texts are empty, Twitter is not available and there is no editor or music chooser (the practice
// then opens nothing).
class PracticeServices {
public:
    virtual ~PracticeServices() = default;

    static PracticeServices& shared();
    // nullptr puts the neutral default back.
    static void install(std::shared_ptr<PracticeServices> services);

    virtual void postToTimelineProgramStart(std::shared_ptr<Program> const& program);
    virtual void postToTimelineProgramFinish(std::shared_ptr<Program> const& program, int duration);
    virtual void passCheckpoint(std::string const& checkpoint);
    virtual void logEvent(std::string const& event);
    virtual bool twitterIsAvailable() { return false; }
    // The random pick of the shared texts; empty when the key has no text.
    virtual std::string facebookMessageWithKey(std::string const& key);
    virtual std::string twitterMessageWithKey(std::string const& key);
    virtual void streamPublishWithMessage(std::string const& message, ProgramController& parent);
    virtual void updateWithMessage(std::string const& message, ProgramController& parent);
    // The editor pushed over the practice; it calls doneButtonTouchedInEditProgramController on Done.
    virtual std::shared_ptr<UI::ViewController> editProgramController(std::shared_ptr<Program> const& program, ProgramController& delegate);
    // The music chooser shown in a popover; it calls musicControllerDidSelectPlaylist on a choice.
    virtual std::shared_ptr<UI::ViewController> musicController(std::shared_ptr<Program> const& program, ProgramController& delegate);
};
