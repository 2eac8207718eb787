#include "ExternalLink.h"

#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <net/URLOpener.h>
#include <ui/AlertView.h>

bool ExternalLink::open(std::string const& url)
{
    // A started opener may still find no program for the address: the same alert then, once it ends.
    auto outcome = Net::URLOpener::shared().open(url, [url](bool failed) {
        if (failed)
            showNotOpenedAlert(url);
    });
    if (outcome == Net::URLOpener::Outcome::NotStarted)
        showNotOpenedAlert(url);
    return outcome == Net::URLOpener::Outcome::Handed;
}

void ExternalLink::showNotOpenedAlert(std::string const& address)
{
    auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("LinkNotOpenedAlert"),
        Foundation::Formatter::format(Foundation::Strings::localized("LinkNotOpenedAlertMessage"), address), nullptr,
        Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
}
