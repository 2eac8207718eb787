#include "ExternalLink.h"

#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <net/URLOpener.h>
#include <ui/AlertView.h>

namespace {

// A control character would break the alert's lines or vanish from it: it is shown as the
// replacement character, so that the user sees where the address is wrong.
std::string shownAddress(std::string const& address)
{
    std::string shown;
    for (char c : address) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    return shown;
}

}

bool ExternalLink::open(std::string const& url)
{
    if (url.empty())
        return false;
    // A started opener may still find no program for the address: the alert then comes once it ends.
    auto outcome = Net::URLOpener::shared().open(url, [url](bool failed) {
        if (failed)
            showNotOpenedAlert(url, Failure::NotTaken);
    });
    if (outcome == Net::URLOpener::Outcome::NotStarted)
        showNotOpenedAlert(url, Failure::NotStarted);
    else if (outcome == Net::URLOpener::Outcome::Refused)
        showNotOpenedAlert(url, Failure::NotAnAddress);
    return outcome == Net::URLOpener::Outcome::Handed;
}

void ExternalLink::showNotOpenedAlert(std::string const& address, Failure failure)
{
    std::string format;
    switch (failure) {
    case Failure::NotAnAddress:
        format = Foundation::Strings::localized("LinkNotAnAddressAlertMessage");
        break;
    case Failure::NotStarted:
        format = Foundation::Strings::localized("LinkNotOpenedAlertMessage");
        break;
    case Failure::NotTaken:
        format = Foundation::Strings::localized("LinkNotTakenAlertMessage");
        break;
    }
    auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("LinkNotOpenedAlert"),
        Foundation::Formatter::format(format, shownAddress(address)), nullptr, Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
}
