#pragma once

#include <foundation/Value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {
class ViewController;
}

// What the profile and option screens ask of the social-network client and the rewards service:
// the sign-up from the user list (forget the earlier login, fetch the person's about-me data,
// register the new user with the rewards service, announce the start) and the sharing options
// screen of the options list. The application installs the clients' answer; until then the
// default records each call and answers nothing, so these screens can be used and tested alone.
class UsersServices {
public:
    virtual ~UsersServices() = default;

    static UsersServices& shared();
    // nullptr puts the recording default back.
    static void install(std::shared_ptr<UsersServices> services);

    // Forgets the social-network login and the rewards service's social accounts.
    virtual void facebookCleanup();
    virtual void socialSignout();
    // Logs in when needed and fetches the about-me dictionary; `done` runs on the main thread with
    // the answer (anything but a dictionary means none), possibly never when the user cancels.
    virtual void loadAboutMe(std::function<void(Foundation::Value const&)> done);
    virtual void facebookSignUp(std::string const& userId);
    virtual void streamPublishWithMessage(std::string const& message);
    // The sharing options screen; nothing while the social client has none.
    virtual std::shared_ptr<UI::ViewController> makeSharingOptions();

    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The last about-me request the default received, for tests to answer.
    std::function<void(Foundation::Value const&)> pendingAboutMe;

protected:
    void record(std::string call) { m_calls.push_back(std::move(call)); }

private:
    std::vector<std::string> m_calls;
};
