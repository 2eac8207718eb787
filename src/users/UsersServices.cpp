/*
 * Holds the one process-wide services object and the neutral behaviour used when none is
 * installed. shared() makes that default on demand, install() swaps the pointer, and the base
 * methods do nothing or return nullptr.
 */
#include "UsersServices.h"

namespace {

std::shared_ptr<UsersServices>& slot()
{
    static std::shared_ptr<UsersServices> services;
    return services;
}

}

UsersServices& UsersServices::shared()
{
    auto& services = slot();
    if (!services)
        services = std::make_shared<UsersServices>();
    return *services;
}

// With nullptr the slot is left empty, so the next shared() builds a fresh default.
void UsersServices::install(std::shared_ptr<UsersServices> services)
{
    slot() = std::move(services);
}

void UsersServices::facebookCleanup() { }
void UsersServices::socialSignout() { }
void UsersServices::loadAboutMe(std::function<void(Foundation::Value const&)>) { }
void UsersServices::facebookSignUp(std::string const&) { }
void UsersServices::streamPublishWithMessage(std::string const&) { }
std::shared_ptr<UI::ViewController> UsersServices::makeSharingOptions() { return nullptr; }
std::shared_ptr<UI::ViewController> UsersServices::makeHelpMenu() { return nullptr; }
std::shared_ptr<UI::Button> UsersServices::makeLoginButton() { return nullptr; }
