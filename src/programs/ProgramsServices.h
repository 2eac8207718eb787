#pragma once

#include <memory>
#include <string>

class Asana;
class Program;

namespace UI {
class ViewController;
}

// What the program library asks of screens and services that live elsewhere: the practice screen,
// the ways of adding a program (quick recipes, the program finder, fast mode), the Get Bonus screen,
// the rewards client, usage analytics, shared files and timeline posts. The application installs the
// real ones at start. Without them the library still makes the screens that live here (quick
// recipes, fast mode); the other screen makers answer null (the library then opens nothing), the
// questions are answered no, no file is written and every request does nothing.
class ProgramsServices {
public:
    virtual ~ProgramsServices() = default;

    static ProgramsServices& shared();
    // nullptr puts the neutral default back.
    static void install(std::shared_ptr<ProgramsServices> services);

    // A practice screen made with init, given the library entry (setProgram) and the program to play
    // (setDataProgram), then reset, ready to be pushed; the library keeps no reference to it. The
    // program to play is the ready-made program of the same identifier for a read-only entry; the
    // library does not ask for a practice when that program is missing.
    virtual std::shared_ptr<UI::ViewController> makePracticeScreen(std::shared_ptr<Program> const& entry,
        std::shared_ptr<Program> const& programToPlay);
    virtual std::shared_ptr<UI::ViewController> makeQuickRecipes();
    virtual std::shared_ptr<UI::ViewController> makePersonalTeacher();
    virtual std::shared_ptr<UI::ViewController> makeFastMode();
    // The Get Bonus screen; the library puts it in a navigation controller and presents it.
    virtual std::shared_ptr<UI::ViewController> makeGetBonus();

    // Rewards: more than 9 invitations sent, and the import of the rewarded bonus program.
    virtual bool facebookInvitesEnough();
    virtual void updateBonusPrograms();
    // The like-bonus playlist among the built-in ones, and its title (empty: no playlist is the bonus).
    virtual void updateBonusTracks();
    virtual std::string likeBonusTrackName() { return {}; }
    virtual void logEvent(std::string const& event);

    // Shared files: the ".qjw" file of a stored user program or of an own asana, written into the
    // outgoing sharing folder, and its path; an empty path when none could be written, and then
    // whether that was because the file would be larger than a shared file may be. Cleaning
    // empties the sharing folder after a mail.
    virtual std::string archiveForProgram(std::shared_ptr<Program> const& program);
    virtual std::string archiveForAsana(std::shared_ptr<Asana> const& asana);
    virtual bool lastArchiveWasTooLarge() { return false; }
    // The strings key that says why no file could be attached.
    char const* archiveFailureKey() { return lastArchiveWasTooLarge() ? "ShareFileTooLargeAlert" : "ShareFileFailedAlert"; }
    virtual void cleanSharedFiles();
    // The timeline post of a program the user has just composed (sent only when the user's sharing
    // switches allow it).
    virtual void postToTimelineProgramCreate(std::shared_ptr<Program> const& program);
};
