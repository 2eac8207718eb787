#pragma once

#include "PrintoutBuilder.h"
#include "ProgramView.h"

#include <foundation/NotificationCenter.h>
#include <loading/AsanaLoadingController.h>
#include <ui/AlertView.h>
#include <ui/ImageView.h>
#include <ui/MailComposeViewController.h>

#include <memory>
#include <vector>

class Pose;
class Program;

// The preview of one ready-made program before it is taken: the program's picture, title,
// description and poses on the left, the selected pose's asana on the right, Start and Print in a
// bar at the bottom and Add in the navigation bar. Add copies the program into the user's library
// and returns there; Start copies it too and opens its practice; Print mails the printable sheet.
class AddProgramController : public AsanaLoadingController,
                             public ProgramViewDelegate,
                             public PrintoutBuilderDelegate,
                             public UI::MailComposeViewControllerDelegate,
                             public UI::AlertViewDelegate {
public:
    enum AlertTag { NoMailAccountTag = 0, LoadingErrorTag = 1, LoadingCanceledTag = 2, PrintoutFailedTag = 3 };

    AddProgramController();
    ~AddProgramController() override;
    std::string className() const override { return "AddProgramController"; }

    void setProgram(std::shared_ptr<Program> program) { m_program = std::move(program); }
    std::shared_ptr<Program> const& program() const { return m_program; }
};
