#pragma once

#include <string>

// An address opened outside the application (a web page, a mail, the social network's page or
// log-in) from a link or a button. When no program can be started to open it, or the opener ends
// saying that none takes it, an alert says so and shows the address, so that a tap never ends in
// nothing.
class ExternalLink {
public:
    // Hands the address to the desktop; true when it was handed on (the alert may still come, when
    // the opener ends).
    static bool open(std::string const& url);
    // The alert alone, for a caller that asked the opener itself; `address` is what the user reads.
    static void showNotOpenedAlert(std::string const& address);
};
