/*
 * Turns the outcome of a mail composer into alert texts, and shows them if there are any. Choosing
 * the texts is kept apart from showing them, so texts() can be called without opening an alert.
 */
#include "MailResultAlert.h"

#include "ContentFailureAlert.h"

#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <ui/AlertView.h>

namespace MailResultAlert {

std::optional<Texts> texts(UI::MailComposeViewController const& composer, UI::MailComposeResult result)
{
    auto localized = [](char const* key) { return Foundation::Strings::localized(key); };
    switch (result) {
    case UI::MailComposeResult::Sent:
        return Texts { Foundation::Formatter::format(localized("MailDidSendAlert"), UI::MailComposeViewController::outboxFolder()), {} };
    case UI::MailComposeResult::Failed: {
        // The composer's own folder is named when it has one; the general outbox stands in when
        // that is empty. The same folder goes into the title and the reason, so the two agree.
        auto folder = composer.writtenFolder().empty() ? UI::MailComposeViewController::outboxFolder() : composer.writtenFolder();
        return Texts { Foundation::Formatter::format(localized("MailNotWrittenAlert"), folder),
            ContentFailureAlert::writeRefusalReason(composer.writeFailure(), folder) };
    }
    case UI::MailComposeResult::Cancelled:
    case UI::MailComposeResult::Saved:
        break;
    }
    return std::nullopt;
}

void show(UI::MailComposeViewController const& composer, UI::MailComposeResult result)
{
    auto shown = texts(composer, result);
    // A cancelled or saved mail has no texts, so no alert is made.
    if (!shown)
        return;
    auto alert = std::make_shared<UI::AlertView>(shown->title, shown->message, nullptr, Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
}

}
