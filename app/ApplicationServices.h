#pragma once

#include <ShellServices.h>
#include <programs/ProgramsServices.h>

// The application's wiring: the services the shell and the program library reach in other parts of
// the application, answered by the parts that are built. What is not built yet keeps the stand-in.
class ApplicationShellServices final : public ShellServices {
public:
    std::shared_ptr<UI::ViewController> makeProgramLibrary() override;
    std::shared_ptr<UI::ViewController> makeRestoredPractice() override;
    std::string shareFolderPath() override;
    void addContentFromArchive(std::string const& path, bool facebookRewarded) override;
    void cleanSharedFiles() override;
};

class ApplicationProgramsServices final : public ProgramsServices {
public:
    std::shared_ptr<UI::ViewController> makePracticeScreen(std::shared_ptr<Program> const& entry,
        std::shared_ptr<Program> const& programToPlay) override;
};

// Installs both; called once at start, before the first screen is made.
void installApplicationServices();
