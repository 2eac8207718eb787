#pragma once

#include <net/Response.h>

#include <optional>
#include <string>

// The texts of the alert that says why content could not be fetched. From a content server on the
// network, the connection is to blame ("InternetErrorAlertTitle"). From a local content folder
// (a file:// base), which needs no connection, the file is not in that folder: the alert names the
// folder and how to make the content there. A file that could not be written on this device (a
// full disk) is said to be so, wherever it came from.
struct ContentFailureAlert {
    std::string title;
    std::string message;

    // `error` is the failed transfer's, when the screen has it.
    static ContentFailureAlert forError(std::optional<Net::Error> const& error = std::nullopt);
};
