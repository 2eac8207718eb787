#pragma once

#include <foundation/Value.h>

#include <functional>
#include <memory>
#include <string>

namespace UI {
class Button;
class ViewController;
}

// What the profile and option screens ask of the social-network client and the rewards service:
// the sign-up from the user list (forget the earlier login, fetch the person's about-me data,
// register the new user with the rewards service, announce the start), the sharing options
// screen of the options list and the help menu the options screen can open. The application installs
// the clients' answer at start. Without it every request does nothing, the about-me data never comes
// and there is neither a sharing options screen nor a sign-up button.
class UsersServices {
public:
    virtual ~UsersServices() = default;

    static UsersServices& shared();
    // nullptr puts the neutral default back.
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
    // The help menu; nothing while there is no help.
    virtual std::shared_ptr<UI::ViewController> makeHelpMenu();
    // The social network's login button, which the user list shows for the sign-up; nothing while
    // there is no social client, and then the list offers no sign-up.
    virtual std::shared_ptr<UI::Button> makeLoginButton();
};
