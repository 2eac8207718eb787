#pragma once

#include <string>

// An address opened outside the application (a web page, a mail, the social network's page or
// log-in) from a link or a button. When the address cannot be handed on (no scheme, a character no
// address holds), when no program can be started to open it, or when the opener ends saying that
// none takes it, an alert says which and shows the address, so that a tap never ends in nothing.
class ExternalLink {
public:
    enum class Failure {
        // Not an address that can be handed on; the caller's own checks (a web address only) too.
        NotAnAddress,
        // No opener could be started (xdg-open is not installed, say).
        NotStarted,
        // The opener started and ended without a program that opened it.
        NotTaken,
    };
    // Hands the address to the desktop; true when it was handed on (the alert may still come, when
    // the opener ends). An empty address opens nothing and tells nothing.
    static bool open(std::string const& url);
    // The alert alone, for a caller that asked the opener itself; `address` is what the user reads.
    static void showNotOpenedAlert(std::string const& address, Failure failure);
};
