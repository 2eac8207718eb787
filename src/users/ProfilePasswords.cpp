/*
 * Checks a typed profile password away from the calling thread and replaces a forgotten one by
 * mail. A check reads the stored password at once, compares on a detached worker and goes back to
 * the main run loop, where both the hash upgrade and the callback run. A reminder runs straight
 * through on its caller's thread.
 */
#include "ProfilePasswords.h"

#include "ZelvoPasswordMailer.h"

#include <OptionsManager.h>
#include <foundation/RunLoop.h>
#include <mail/HXMailRelay.h>

#include <thread>

namespace ProfilePasswords {

void check(std::string const& uuid, std::string const& typed, std::weak_ptr<void> alive, std::function<void(bool)> done)
{
    auto stored = OptionsManager::manager().storedPasswordForUserUUID(uuid);
    if (!stored) {
        // Posted rather than called, so `done` does not run inside check() when nothing is stored.
        Foundation::RunLoop::main().performLater([alive, done] {
            if (!alive.expired())
                done(false);
        });
        return;
    }
    std::thread([uuid, typed, stored, alive = std::move(alive), done = std::move(done)] {
        auto verdict = OptionsManager::checkStoredPassword(stored, typed);
        Foundation::RunLoop::main().performOnMain([uuid, stored, verdict, alive, done] {
            // The upgrade does not depend on `alive`: the new hash is handed over even when the
            // screen that asked has gone.
            if (verdict.accepted && verdict.upgradedHash)
                OptionsManager::manager().replacePasswordHashForUserUUID(uuid, stored, *verdict.upgradedHash);
            if (!alive.expired())
                done(verdict.accepted);
        });
    }).detach();
}

bool remind(std::string const& uuid, std::string const& username, std::string const& email)
{
    if (email.empty() || !OptionsManager::manager().storedPasswordForUserUUID(uuid))
        return false;
    auto temporary = ZelvoPasswordMailer::makeTemporaryPassword();
    if (!ZelvoPasswordMailer::sendReminder(temporary, username, email))
        return false;
    auto hash = OptionsManager::passwordHash(temporary);
    // An empty hash is not stored; the result is false then, although the mail has gone out.
    return !hash.empty() && OptionsManager::manager().replacePasswordHashForUserUUID(uuid, std::nullopt, hash);
}

char const* mailAlertKey(bool sent)
{
    if (sent)
        return "PasswordForgotSentAlert";
    return HXMailRelay::isSetUp() ? "PasswordForgotSendingErrorAlert" : "ServiceNotSetUpAlert";
}

}
