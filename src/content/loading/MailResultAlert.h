#pragma once

#include <ui/MailComposeViewController.h>

#include <optional>
#include <string>

// What became of a mail the user handed over, told the same way by every screen that writes one.
// Sent: the alert names the folder where the mail waits for the user's own mail program
// ("MailDidSendAlert"). Not written: the alert names the folder it was meant for and why it could not
// go there (the disk full, the folder not writable, a file where a folder of its path was to be), as
// the write that failed found it, since no network takes part in writing it.
// Cancelled or kept as a draft: nothing is said.
namespace MailResultAlert {

struct Texts {
    std::string title;
    std::string message;
};

std::optional<Texts> texts(UI::MailComposeViewController const& composer, UI::MailComposeResult result);
// Shows the alert (no delegate, the one button "OkButtonTitle") when there is one to show.
void show(UI::MailComposeViewController const& composer, UI::MailComposeResult result);

}
