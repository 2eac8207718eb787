#pragma once

#include <functional>
#include <memory>
#include <string>

// The two things a login screen does with a profile's password. Both go through the options
// manager's stored hash of the user named by the UUID; the user list's "password" entry only says
// that a profile is protected and is never compared with anything.
namespace ProfilePasswords {

// Checks the typed password on a worker thread (the hash is slow on purpose) and calls `done` on the
// main thread with the verdict. An accepted password whose stored hash is of an older kind gets a
// new one. `done` is not called when `alive` has expired by then.
void check(std::string const& uuid, std::string const& typed, std::weak_ptr<void> alive, std::function<void(bool)> done);

// Mails a new temporary password through the relay and stores its hash only when the relay accepted
// the mail; otherwise the old password stays. Blocks until the relay answered.
bool remind(std::string const& uuid, std::string const& username, std::string const& email);

// The key of the alert that tells how a password mail (a reminder or a registration) went: sent,
// not set up in this copy (no relay address: trying later would not help), or not sent.
char const* mailAlertKey(bool sent);

}
